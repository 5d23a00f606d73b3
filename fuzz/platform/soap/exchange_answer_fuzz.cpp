// Feeds arbitrary bytes to the exchange client as the answer of each operation, with status
// 200 and as a fault's 500. Every answer is either read or refused with ESoapError; nothing
// else may escape, and a call never hands out a half-read record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/soap/exchange_service.h"

namespace {

// Hands back the same prepared answer to each Post and ignores the three request strings, so the
// target has to fill `answer` before it makes the call.
class TFixedAnswer : public qv::TSoapTransport {
public:
  qv::TSoapHttpAnswer answer;
  qv::TSoapHttpAnswer Post(const std::string&, const std::string&, const std::string&) override { return answer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  // One byte picks both the status and the operation: bit 7 the status, the whole byte modulo 18
  // the call. For example 0x02 runs acceptSubmissionStatusLog against a 200, and 0x80 (128 = 7 *
  // 18 + 2) runs the same call against a 500.
  const std::uint8_t choice = input.Byte();
  auto transport = std::make_shared<TFixedAnswer>();
  transport->answer.status = choice & 0x80 ? 500 : 200;
  transport->answer.body = std::string(input.Rest());
  qv::TExchangeSettings settings;
  settings.namespace_uri = "urn:vantrel:exchange";
  const auto proxy = qv::GetServicePortType(false, "http://127.0.0.1/fuzz", transport, settings);
  const std::string c = "{c}", k = "{k}";
  try {
    switch (choice % 18) {
      case 0: proxy->acceptSubmissionAndInvoiceStatusLogs(c, k, 1, 2, 3, {"a"}); break;
      case 1: proxy->appendSubmissionLog(c, k, 1, 2, true, "log"); break;
      case 2: proxy->acceptSubmissionStatusLog(c, k, 1, 2, {}); break;
      case 3: proxy->addLawFirm(c, k, "a", "b", "c"); break;
      case 4: proxy->appendSubmissionLogs(c, k, 1, 2, false, {"x", "y"}); break;
      case 5: proxy->updateCorporationKey(c, k, "key"); break;
      case 6: {
        const qv::InvoiceAttachmentDownload download = proxy->downloadInvoiceAttachment(c, k, 1);
        // The bound takes in the choice byte too, so it is one byte looser than the body. What it
        // rules out is a download whose content outgrows the answer it was read from.
        qv::fuzz::Check(download.content.size() <= size, "more content than the answer had bytes");
        break;
      }
      case 7: proxy->addCorporation(c, k, "u", "p", "e", "n"); break;
      case 8: {
        const qv::SubmissionInfoDownload download = proxy->downloadSubmission(c, k, 1);
        qv::fuzz::Check(download.content.size() <= size, "more content than the answer had bytes");
        break;
      }
      case 9: proxy->updateSubmission(c, k, 1, 2); break;
      case 10: proxy->updateInvoiceAndAmount(c, k, 1, 2, 3.5); break;
      case 11: proxy->getNextPendingInvoiceAttachment(c, k); break;
      case 12: proxy->acceptSubmission(c, k, 1); break;
      case 13: proxy->acceptInvoiceAttachment(c, k, 1); break;
      case 14: proxy->getNextSubmission(c, k); break;
      case 15: proxy->checkAlive(); break;
      case 16: proxy->acceptInvoiceStatusLog(c, k, 1, 2, {"l"}); break;
      // choice % 18 lies in 0 to 17, so this label stands for 17 alone; a new operation needs the
      // divisor raised along with its case.
      default: proxy->updateInvoice(c, k, 1, 2); break;
    }
  } catch (const qv::ESoapError&) {}
  return 0;
}

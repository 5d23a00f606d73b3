// The exchange client's two heavy paths against the bare library calls doing the same work:
// deciphering 1 MiB of RSA blocks (the key store's Decrypt against an EVP_PKEY_decrypt loop),
// and reading a downloadSubmission answer with 50 MB of content (the client's answer reader
// against one xmlTextReader pass with EVP_DecodeBlock).

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <random>
#include <string>

#include "ebilling/vantrel/rsa_key_store.h"
#include "platform/soap/exchange_service.h"
#include "platform/soap/soap_envelope.h"

namespace qv::vantrel {
namespace {

constexpr std::size_t kCipherBytes = 1u << 20;
constexpr std::size_t kContentBytes = 50u * 1000 * 1000;

struct TDecryptFixture {
  std::unique_ptr<TCrypto> store = TCrypto::Create("BenchKeys");
  std::unique_ptr<TCryptoKeys> key = store->CreateKey(ckRSAKeyExchange);
  TPKey pkey = RsaKeyFromPrivateBlob(key->ExportPrivateKey(), nullptr);
  std::string cipher;  // blocks most significant byte first, as the service writes them

  TDecryptFixture() {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                   EVP_PKEY_CTX_free);
    EVP_PKEY_encrypt_init(context.get());
    EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
    const std::size_t block = static_cast<std::size_t>(key->BlockLength());
    const std::string plain(block - 11, 'x');
    std::string out(block, '\0');
    while (cipher.size() < kCipherBytes) {
      std::size_t length = out.size();
      EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
      cipher.append(out.data(), length);
    }
  }
};

TDecryptFixture& Decrypt() {
  static TDecryptFixture fixture;
  return fixture;
}

void BM_KeyStoreDecrypt(benchmark::State& state) {
  TDecryptFixture& f = Decrypt();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->Decrypt(*f.key, f.cipher, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.cipher.size()));
}
BENCHMARK(BM_KeyStoreDecrypt)->Unit(benchmark::kMillisecond);

void BM_BareEvpDecrypt(benchmark::State& state) {
  TDecryptFixture& f = Decrypt();
  const std::size_t block = static_cast<std::size_t>(f.key->BlockLength());
  for (auto _ : state) {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new(f.pkey.get(), nullptr),
                                                                   EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(context.get());
    EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
    std::string plain;
    std::string out(block, '\0');
    for (std::size_t at = 0; at < f.cipher.size(); at += block) {
      std::size_t length = out.size();
      EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(f.cipher.data() + at), block);
      plain.append(out.data(), length);
    }
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.cipher.size()));
}
BENCHMARK(BM_BareEvpDecrypt)->Unit(benchmark::kMillisecond);

// The answer of downloadSubmission with 50 MB of content.
const std::string& DownloadAnswer() {
  static const std::string answer = [] {
    std::mt19937 generator(153);
    std::string content(kContentBytes, '\0');
    for (char& c : content) c = static_cast<char>(generator());
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><n:downloadSubmissionResponse "
           "xmlns:n=\"urn:vantrel:exchange\"><n:out><n:characterEncoding>UTF-8</n:characterEncoding><n:content>" +
           EncodeBase64Binary(content) +
           "</n:content><n:id>7</n:id><n:mimeType>text/plain</n:mimeType></n:out></n:downloadSubmissionResponse>"
           "</s:Body></s:Envelope>";
  }();
  return answer;
}

class TFixedAnswer : public TSoapTransport {
public:
  TSoapHttpAnswer Post(const std::string&, const std::string&, const std::string&) override {
    return {200, DownloadAnswer()};
  }
};

void BM_ClientDownloadAnswer(benchmark::State& state) {
  DownloadAnswer();
  TExchangeSettings settings;
  settings.namespace_uri = "urn:vantrel:exchange";
  const auto proxy = GetServicePortType(false, "http://127.0.0.1/bench", std::make_shared<TFixedAnswer>(), settings);
  for (auto _ : state) benchmark::DoNotOptimize(proxy->downloadSubmission("{c}", "{k}", 7));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentBytes));
}
BENCHMARK(BM_ClientDownloadAnswer)->Unit(benchmark::kMillisecond);

void BM_BareReaderAndDecodeBlock(benchmark::State& state) {
  const std::string& answer = DownloadAnswer();
  for (auto _ : state) {
    // The copy the client's transport hands over, as in the client's run.
    const std::string body = answer;
    xmlTextReaderPtr reader = xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_HUGE);
    std::string content;
    bool in_content = false;
    while (xmlTextReaderRead(reader) == 1) {
      const int type = xmlTextReaderNodeType(reader);
      if (type == XML_READER_TYPE_ELEMENT)
        in_content = std::string_view(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader))) == "content";
      else if (type == XML_READER_TYPE_TEXT && in_content) {
        const auto* text = xmlTextReaderConstValue(reader);
        const int length = xmlStrlen(text);
        content.resize(static_cast<std::size_t>(length) / 4 * 3);
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(content.data()), text, length);
      } else if (type == XML_READER_TYPE_END_ELEMENT) {
        in_content = false;
      }
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(content);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentBytes));
}
BENCHMARK(BM_BareReaderAndDecodeBlock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::vantrel

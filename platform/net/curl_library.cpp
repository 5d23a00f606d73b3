// libcurl, loaded at its first use: its API functions are defined here to forward to the
// library's own, so every caller of the program calls the declared API as it stands. A function
// called while the library cannot be loaded answers a failure (a null handle, CURLE_FAILED_INIT,
// CURLM_INTERNAL_ERROR or CURLUE_OUT_OF_MEMORY).
// The two functions with a variable argument take exactly one: the option's number says its
// kind (a long, an object or function pointer, a curl_off_t), as libcurl itself reads it.

// Without the checking macros that would otherwise stand in for the two functions' names.
#define CURL_DISABLE_TYPECHECK 1

#include "platform/net/curl_library.h"

#include <curl/curl.h>

#include <cstdarg>

namespace qv {

TLazyLibrary& CurlLibrary() {
  static TLazyLibrary library("libcurl.so.4", "HTTP client library");
  return library;
}

}  // namespace qv

#define QV_CURL(ret, name, params, args, failure) QV_FORWARD_LAZY(::qv::CurlLibrary(), ret, name, params, args, failure)
// A function answering nothing: nothing is done without the library.
#define QV_CURL_VOID(name, params, args)                                                        \
  extern "C" void name params {                                                                 \
    static decltype(&::name) const forwarded =                                                  \
        ::qv::LazySymbol<std::remove_pointer_t<decltype(&::name)>>(::qv::CurlLibrary(), #name); \
    if (forwarded && !::qv::LazyLibrariesEnded()) forwarded args;                               \
  }

QV_CURL(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
QV_CURL(CURL*, curl_easy_init, (void), (), nullptr)
QV_CURL(CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)
QV_CURL_VOID(curl_easy_cleanup, (CURL * curl), (curl))
QV_CURL_VOID(curl_easy_reset, (CURL * curl), (curl))
QV_CURL(const char*, curl_easy_strerror, (CURLcode code), (code), "the HTTP client library cannot be loaded")
QV_CURL_VOID(curl_free, (void* p), (p))
QV_CURL(CURLM*, curl_multi_init, (void), (), nullptr)
QV_CURL(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy), CURLM_INTERNAL_ERROR)
QV_CURL(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy), CURLM_INTERNAL_ERROR)
QV_CURL(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_INTERNAL_ERROR)
QV_CURL(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left), nullptr)
QV_CURL(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running), CURLM_INTERNAL_ERROR)
QV_CURL(CURLMcode, curl_multi_poll,
        (CURLM * multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int* ret),
        (multi, extra_fds, extra_nfds, timeout_ms, ret), CURLM_INTERNAL_ERROR)
QV_CURL(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* data), (list, data), nullptr)
QV_CURL_VOID(curl_slist_free_all, (struct curl_slist * list), (list))
QV_CURL(CURLU*, curl_url, (void), (), nullptr)
QV_CURL_VOID(curl_url_cleanup, (CURLU * handle), (handle))
QV_CURL(CURLUcode, curl_url_get, (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
        (handle, what, part, flags), CURLUE_OUT_OF_MEMORY)
QV_CURL(CURLUcode, curl_url_set, (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
        (handle, what, part, flags), CURLUE_OUT_OF_MEMORY)

// The option and information kinds are int-sized enumerations that reach these functions as int,
// so reading the arguments after them is sound; clang warns about any enumeration before "...".
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int));
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static const auto forwarded =
      ::qv::LazySymbol<CURLcode(CURL*, CURLoption, ...)>(::qv::CurlLibrary(), "curl_easy_setopt");
  if (!forwarded || ::qv::LazyLibrariesEnded()) return CURLE_FAILED_INIT;
  std::va_list rest;
  va_start(rest, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    result = forwarded(curl, option, va_arg(rest, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    result = forwarded(curl, option, va_arg(rest, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    result = forwarded(curl, option, va_arg(rest, void (*)()));
  else if (option < CURLOPTTYPE_BLOB)
    result = forwarded(curl, option, va_arg(rest, curl_off_t));
  else
    result = forwarded(curl, option, va_arg(rest, void*));
  va_end(rest);
  return result;
}

// Every kind of information is answered through a pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static const auto forwarded =
      ::qv::LazySymbol<CURLcode(CURL*, CURLINFO, ...)>(::qv::CurlLibrary(), "curl_easy_getinfo");
  if (!forwarded || ::qv::LazyLibrariesEnded()) return CURLE_FAILED_INIT;
  std::va_list rest;
  va_start(rest, info);
  void* answer = va_arg(rest, void*);
  va_end(rest);
  return forwarded(curl, info, answer);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

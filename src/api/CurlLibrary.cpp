#include "api/CurlLibrary.h"

#include <dlfcn.h>

#include <type_traits>

const CurlLibrary *CurlLibrary::get()
{
    static const CurlLibrary *const library = []() -> const CurlLibrary * {
        // Found as a linked library would be: the system's library folders, no run path.
        void *handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static CurlLibrary calls;
        bool found = true;
        const auto look = [handle, &found](auto &call, const char *name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(handle, name));
            found = found && call;
        };
        look(calls.easyInit, "curl_easy_init");
        look(calls.easySetopt, "curl_easy_setopt");
        look(calls.easyGetinfo, "curl_easy_getinfo");
        look(calls.easyCleanup, "curl_easy_cleanup");
        look(calls.slistAppend, "curl_slist_append");
        look(calls.slistFreeAll, "curl_slist_free_all");
        look(calls.multiInit, "curl_multi_init");
        look(calls.multiSetopt, "curl_multi_setopt");
        look(calls.multiAddHandle, "curl_multi_add_handle");
        look(calls.multiRemoveHandle, "curl_multi_remove_handle");
        look(calls.multiAssign, "curl_multi_assign");
        look(calls.multiSocketAction, "curl_multi_socket_action");
        look(calls.multiInfoRead, "curl_multi_info_read");
        look(calls.multiCleanup, "curl_multi_cleanup");
        decltype(&curl_global_init) globalInit = nullptr;
        look(globalInit, "curl_global_init");
        if (!found || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        // Already loaded with libcurl when it was built on OpenSSL 3; never loaded here.
        if (void *tls = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
            bool tlsFound = true;
            const auto lookTLS = [tls, &tlsFound](auto &call, const char *name) {
                call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(tls, name));
                tlsFound = tlsFound && call;
            };
            lookTLS(calls.tlsPending, "SSL_pending");
            lookTLS(calls.tlsHasPending, "SSL_has_pending");
            lookTLS(calls.tlsChosenProtocol, "SSL_get0_alpn_selected");
            if (!tlsFound) {
                calls.tlsPending = nullptr;
                calls.tlsHasPending = nullptr;
                calls.tlsChosenProtocol = nullptr;
            }
        }
        return &calls;
    }();
    return library;
}

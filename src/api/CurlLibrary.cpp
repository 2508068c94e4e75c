/*
 * Loads libcurl at run time and fills one static table of its entry points on the first call of
 * get(). Every later call returns the same pointer, or null. The table is handed out only when
 * every libcurl symbol resolved and curl_global_init succeeded. The three OpenSSL entries are
 * filled only when libssl.so.3 is already in the process, and then all together or not at all.
 */
#include "api/CurlLibrary.h"

#include <dlfcn.h>

namespace {
// Sets `call` to the function `name` of the library `handle`; a missing one clears `found`.
template <typename Call> void look(void *handle, bool &found, Call &call, const char *name)
{
    call = reinterpret_cast<Call>(dlsym(handle, name));
    // Once any lookup fails, found stays false, so a single check after all the lookups covers
    // every one of them.
    found = found && call;
}
} // namespace

const CurlLibrary *CurlLibrary::get()
{
    // A function-local static set by a lambda runs once even with concurrent first callers. A
    // failure is remembered as null and is not retried.
    static const CurlLibrary *const library = []() -> const CurlLibrary * {
        // Found as a linked library would be: the system's library folders, no run path.
        void *handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        // Static, so the returned pointer stays valid for the program's life; the library handle
        // is not closed here.
        static CurlLibrary calls;
        bool found = true;
        look(handle, found, calls.easyInit, "curl_easy_init");
        look(handle, found, calls.easySetopt, "curl_easy_setopt");
        look(handle, found, calls.easyGetinfo, "curl_easy_getinfo");
        look(handle, found, calls.easyCleanup, "curl_easy_cleanup");
        look(handle, found, calls.slistAppend, "curl_slist_append");
        look(handle, found, calls.slistFreeAll, "curl_slist_free_all");
        look(handle, found, calls.multiInit, "curl_multi_init");
        look(handle, found, calls.multiSetopt, "curl_multi_setopt");
        look(handle, found, calls.multiAddHandle, "curl_multi_add_handle");
        look(handle, found, calls.multiRemoveHandle, "curl_multi_remove_handle");
        look(handle, found, calls.multiAssign, "curl_multi_assign");
        look(handle, found, calls.multiSocketAction, "curl_multi_socket_action");
        look(handle, found, calls.multiInfoRead, "curl_multi_info_read");
        look(handle, found, calls.multiCleanup, "curl_multi_cleanup");
        decltype(&curl_global_init) globalInit = nullptr;
        look(handle, found, globalInit, "curl_global_init");
        // A missing symbol or a failed init gives null. The partly filled table is then never
        // returned.
        if (!found || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        // Already loaded with libcurl when it was built on OpenSSL 3; never loaded here.
        if (void *tls = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
            bool tlsFound = true;
            look(tls, tlsFound, calls.tlsPending, "SSL_pending");
            look(tls, tlsFound, calls.tlsHasPending, "SSL_has_pending");
            look(tls, tlsFound, calls.tlsChosenProtocol, "SSL_get0_alpn_selected");
            // Cleared together, so a caller may test one pointer and rely on the other two.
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

#pragma once

#include <curl/curl.h>

// A connection of OpenSSL, as libcurl hands it out (CURLINFO_TLS_SSL_PTR).
using TLSConnection = struct ssl_st;

// The libcurl calls the transport makes, looked up in the library when the first request needs
// it. Linked, libcurl would be loaded at every start with its TLS, LDAP, SSH and RTMP
// libraries, whose set-up costs a start (a preview start too, which never sends) some 20 ms.
struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_setopt) multiSetopt;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_assign) multiAssign;
    decltype(&curl_multi_socket_action) multiSocketAction;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_cleanup) multiCleanup;

    // Of the OpenSSL that libcurl loaded (null when it loaded none): whether a connection holds
    // bytes read from its socket and not yet handed out (SSL_pending, SSL_has_pending), and
    // the protocol its handshake chose (SSL_get0_alpn_selected).
    int (*tlsPending)(const TLSConnection *) = nullptr;
    int (*tlsHasPending)(const TLSConnection *) = nullptr;
    void (*tlsChosenProtocol)(const TLSConnection *, const unsigned char **,
                              unsigned int *) = nullptr;

    // libcurl opened and initialised, once; null when it cannot be.
    static const CurlLibrary *get();
};

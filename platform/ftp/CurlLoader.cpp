// libcurl is loaded when the FTP client first calls it, not when the program
// starts. Linked in directly it brings some thirty libraries (TLS, Kerberos,
// LDAP, SSH, ...) into every start: their loading and relocation lengthen
// the time to the first window and keep about 5 MB resident in a program
// that, most days, never publishes. The functions the client calls are
// defined here, each forwarding to libcurl's own once it is loaded; they are
// hidden, so that libcurl, once loaded, calls its own.
//
// A function the client begins to call must be added here too (the link
// fails until it is).
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>

namespace {

#define KAVRO_CURL_FUNCTIONS(X)                                                                              \
    X(curl_global_init)                                                                                      \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_strerror)                                                                                    \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_cleanup)                                                                                    \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_perform)                                                                                    \
    X(curl_multi_poll)                                                                                       \
    X(curl_multi_wakeup)                                                                                     \
    X(curl_multi_info_read)                                                                                  \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)                                                                                   \
    X(curl_version_info)

struct Curl {
#define KAVRO_CURL_POINTER(name) decltype(&::name) name = nullptr;
    KAVRO_CURL_FUNCTIONS(KAVRO_CURL_POINTER)
#undef KAVRO_CURL_POINTER
    bool Loaded = false;

    Curl()
    {
        // The library's ABI name, the one a program linked to it would
        // need; it stays loaded until the program ends.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        bool all = true;
#define KAVRO_CURL_RESOLVE(name)                                                                             \
    name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                       \
    all = all && name;
        KAVRO_CURL_FUNCTIONS(KAVRO_CURL_RESOLVE)
#undef KAVRO_CURL_RESOLVE
        Loaded = all;
    }
};

const Curl& curl()
{
    static const Curl loaded;
    return loaded;
}

} // namespace

#define KAVRO_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

KAVRO_HIDDEN CURLcode curl_global_init(long flags)
{
    return curl().Loaded ? curl().curl_global_init(flags) : CURLE_FAILED_INIT;
}

KAVRO_HIDDEN CURL* curl_easy_init()
{
    return curl().Loaded ? curl().curl_easy_init() : nullptr;
}

KAVRO_HIDDEN void curl_easy_cleanup(CURL* handle)
{
    if (curl().Loaded)
        curl().curl_easy_cleanup(handle);
}

// The one argument after the option is of the type the option's number
// says: a long, a curl_off_t, or a pointer (to data, a list, a callback or
// a blob; all passed alike).
KAVRO_HIDDEN CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    if (!curl().Loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(args, long);
        result = curl().curl_easy_setopt(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        const curl_off_t value = va_arg(args, curl_off_t);
        result = curl().curl_easy_setopt(handle, option, value);
    } else {
        void* value = va_arg(args, void*);
        result = curl().curl_easy_setopt(handle, option, value);
    }
    va_end(args);
    return result;
}

// Every piece of information is written through the pointer that follows.
KAVRO_HIDDEN CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    if (!curl().Loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* where = va_arg(args, void*);
    va_end(args);
    return curl().curl_easy_getinfo(handle, info, where);
}

KAVRO_HIDDEN const char* curl_easy_strerror(CURLcode code)
{
    return curl().Loaded ? curl().curl_easy_strerror(code) : "libcurl (libcurl.so.4) could not be loaded";
}

KAVRO_HIDDEN CURLM* curl_multi_init()
{
    return curl().Loaded ? curl().curl_multi_init() : nullptr;
}

KAVRO_HIDDEN CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return curl().Loaded ? curl().curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    return curl().Loaded ? curl().curl_multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    return curl().Loaded ? curl().curl_multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    return curl().Loaded ? curl().curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeout, int* ready)
{
    return curl().Loaded ? curl().curl_multi_poll(multi, extra, count, timeout, ready) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return curl().Loaded ? curl().curl_multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

KAVRO_HIDDEN CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    if (!curl().Loaded) {
        if (queued)
            *queued = 0;
        return nullptr;
    }
    return curl().curl_multi_info_read(multi, queued);
}

KAVRO_HIDDEN curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return curl().Loaded ? curl().curl_slist_append(list, text) : nullptr;
}

KAVRO_HIDDEN void curl_slist_free_all(curl_slist* list)
{
    if (curl().Loaded)
        curl().curl_slist_free_all(list);
}

KAVRO_HIDDEN curl_version_info_data* curl_version_info(CURLversion version)
{
    return curl().Loaded ? curl().curl_version_info(version) : nullptr;
}

} // extern "C"

/*
 * Hosts WebKitGTK web views in a window's web-view container and connects them to the platform's
 * callbacks. Each view gets its engine context from a table keyed by data folder, and the context
 * is where the custom schemes are registered. The engine routes a scheme request back to its view
 * through object data on the widget. The view turns it into a WebRequest and answers it through a
 * shared PendingRequest, which can be finished from another thread because on_main sends the
 * engine work back to the loop. Strings the page posts to the "ipc" handler reach on_message
 * together with the page's current URL.
 */
#include "platform/linux/native_webview.hpp"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/http_header.hpp"
#include "platform/linux/gtk_backend.hpp"
#include "platform/loop_thread.hpp"

namespace kavrin::platform::gtk {
namespace {

// Object-data key on the engine's widget that points back to its WebKitNativeWebView. on_scheme
// reads it, and the destructor clears it, so a request that arrives after teardown fails with not
// found instead of reaching the old object.
constexpr const char* native_key = "kavrin-native-webview";

// One engine context per data folder: web views with the same folder share
// their profile, as they share one environment on other platforms.
std::map<std::string, WebKitWebContext*>& contexts() {
  // Nothing ever removes entries from this table. A view without a data folder uses the empty key,
  // which maps to WebKit's default context.
  static std::map<std::string, WebKitWebContext*> table;
  return table;
}

// Reads the stream to its end in 16 KiB blocks and blocks while doing so. A read error ends the
// body the same way end of data does.
std::vector<std::uint8_t> read_all(GInputStream* stream) {
  std::vector<std::uint8_t> body;
  if (!stream) return body;
  std::uint8_t buffer[16384];
  for (;;) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    body.insert(body.end(), buffer, buffer + got);
  }
  return body;
}

// Runs `work` on the main thread: at once when already there inside the loop
// (an answer made while the engine's callback runs leaves without a trip
// through the loop), else queued at the default priority, ahead of idle-time
// drawing work. Queued work never runs once the loop has stopped.
template <class Work>
void on_main(Work work) {
  // The default context is owned by the thread that is running the loop, so this test means "on
  // the main thread, inside the loop".
  if (g_main_context_is_owner(g_main_context_default())) return work();
  // GLib's own locks hand `work` over, but they are futexes that
  // ThreadSanitizer cannot see: the release and acquire of `published` show
  // it the same order, at no cost beside the source's locking.
  struct Posted {
    Work work;
    std::atomic<bool> published{false};
    static Posted& received(gpointer data) {
      auto& posted = *static_cast<Posted*>(data);
      (void)posted.published.load(std::memory_order_acquire);
      return posted;
    }
  };
  // The callback returns G_SOURCE_REMOVE, and the source's destroy notify then deletes this heap
  // object together with the captured work.
  auto* posted = new Posted{std::move(work)};
  posted->published.store(true, std::memory_order_release);
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      +[](gpointer data) {
        Posted::received(data).work();
        return G_SOURCE_REMOVE;
      },
      posted, +[](gpointer data) { delete &Posted::received(data); });
  g_source_attach(source, nullptr);
  // The attached context now holds the source, so dropping this reference leaves it alive until it
  // has run.
  g_source_unref(source);
}

// Turns a WebResponse into a scheme response. The body becomes a memory stream of its exact
// length, and the status is set with no reason phrase. Content-Type also goes into the response's
// own content-type field when it is non-empty. Every header, Content-Type included, is copied into
// the HTTP headers.
void finish_request(WebKitURISchemeRequest* request, const WebResponse& response) {
  expect_loop_thread();
  const auto& body = response.body;
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
  const std::string* type = find_header(response.headers, "Content-Type");
  if (type && !type->empty()) webkit_uri_scheme_response_set_content_type(answer, type->c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Finishes a scheme request on the main thread. A request that is never
// answered (a call dropped for its key) ends there as a failed load when the
// last holder lets go: left open, the engine would keep it, and its memory,
// for as long as the page lives.
class PendingRequest {
 public:
  // Takes its own reference to the request, so the request outlives the engine's callback while
  // the answer is still being made, possibly on another thread.
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  // Runs when the last holder lets go: scheme_request's local pointer or the respond callback.
  // answered_ is read at this moment, and the cleanup is queued on the main thread. That cleanup
  // finishes an unanswered request with a cancelled error and then drops the reference taken in
  // the constructor.
  ~PendingRequest() {
    on_main([request = request_, answered = answered_.load()] {
      expect_loop_thread();
      if (!answered) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no answer");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      }
      g_object_unref(request);
    });
  }

  // answered_ is set before anything is queued, so a destructor that runs later does not also
  // finish the request with an error. The extra reference belongs to the queued answer alone,
  // separate from the one the destructor releases.
  void finish(WebResponse response) {
    answered_ = true;
    g_object_ref(request_);
    on_main([request = request_, response = std::move(response)] {
      finish_request(request, response);
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_ = false;
};

class WebKitNativeWebView final : public NativeWebView {
 public:
  WebKitNativeWebView(NativeWindow& window, NativeWebViewOptions options)
      : on_scheme_request_(std::move(options.on_scheme_request)),
        on_message_(std::move(options.on_message)) {
    expect_loop_thread();
    // The context comes first because the view receives it as a construction property, together
    // with the schemes and data folder the context carries.
    WebKitWebContext* context = context_for(options);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Scripts run at document start, in the order given, either in the top frame only or in every
    // frame.
    for (const UserScript& script : options.scripts) {
      WebKitUserScript* user_script =
          webkit_user_script_new(script.text.c_str(),
                                 script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                        : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }
    // Connecting the detailed signal and then registering the "ipc" name sends the page's posts to
    // that handler into message().
    g_signal_connect(
        content, "script-message-received::ipc",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
          static_cast<WebKitNativeWebView*>(self)->message(result);
        }),
        this);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options.devtools);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Two settings control autoplay. The setting decides whether media playback needs a user
    // gesture, and the website policy allows autoplay either fully or only muted.
    webkit_settings_set_media_playback_requires_user_gesture(settings,
                                                             !options.autoplay_without_gesture);
    if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay",
        options.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW
                                         : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
        nullptr);

    // The view holds the content manager, settings and policies from here on, so only the local
    // references are dropped below.
    view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                    "user-content-manager", content, "settings", settings,
                                    "website-policies", policies, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    g_object_unref(policies);
    // The back-pointer lets on_scheme find this object. The destroy handler clears view_, and from
    // then on every method treats the view as gone.
    g_object_set_data(G_OBJECT(view_), native_key, this);
    g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<WebKitNativeWebView*>(self)->view_ = nullptr;
                     }),
                     this);
    // File-drag watching is set up only when a handler was given, and before the view is added to
    // the container.
    if (options.on_file_drag) watch_file_drags(view_, std::move(options.on_file_drag));
    gtk_container_add(webview_container(window), view_);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), options.url.c_str());
  }

  // If GTK has already destroyed the widget, view_ is null and there is nothing to unhook.
  // Otherwise the back-pointer is removed, along with this object's handlers on the view and on
  // its content manager, so no later signal or scheme request reaches this object. The widget
  // itself stays in its container.
  ~WebKitNativeWebView() override {
    if (view_) {
      expect_loop_thread();
      g_object_set_data(G_OBJECT(view_), native_key, nullptr);
      g_signal_handlers_disconnect_by_data(view_, this);
      g_signal_handlers_disconnect_by_data(
          webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_)), this);
    }
  }

  // Passes no cancellable and no callback, so the result and any script error are dropped. Does
  // nothing once the widget is gone.
  void evaluate_script(const std::string& script) override {
    expect_loop_thread();
    if (view_)
      webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  }
  std::string url() override {
    expect_loop_thread();
    const char* uri = view_ ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_)) : nullptr;
    return uri ? uri : "";
  }
  // Reads the widget's allocation as GTK sets it, in application pixels, and multiplies it by the
  // widget's integer scale. Example: 10,20 at scale 2 gives 20,40. Gives 0,0 once the widget is
  // gone.
  PhysicalPoint position() override {
    expect_loop_thread();
    if (!view_) return {};
    GtkAllocation area;
    gtk_widget_get_allocation(view_, &area);
    int scale = gtk_widget_get_scale_factor(view_);
    return {area.x * scale, area.y * scale};
  }
  // Negative products are clamped to zero before the unsigned cast. Example: 400x300 at scale 2
  // gives 800x600.
  PhysicalExtent size() override {
    expect_loop_thread();
    if (!view_) return {};
    GtkAllocation area;
    gtk_widget_get_allocation(view_, &area);
    int scale = gtk_widget_get_scale_factor(view_);
    return {static_cast<std::uint32_t>(std::max(0, area.width * scale)),
            static_cast<std::uint32_t>(std::max(0, area.height * scale))};
  }

  // Copies the method (GET when the engine gives none), URL, headers and body into a WebRequest
  // and hands it to the scheme handler with a respond callback. With no handler, the request is
  // answered 404 at once. The callback shares the PendingRequest, so the request stays open until
  // the handler answers or drops the callback.
  void scheme_request(WebKitURISchemeRequest* request) {
    expect_loop_thread();
    WebRequest web;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    web.method = method ? method : "GET";
    web.url = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      soup_message_headers_foreach(
          headers,
          +[](const char* name, const char* value, gpointer list) {
            static_cast<HeaderList*>(list)->emplace_back(name, value);
          },
          &web.headers);
    }
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
      // The body is read synchronously on the loop's thread before the handler sees the request.
      web.body = read_all(body);
      g_object_unref(body);
    }
    auto pending = std::make_shared<PendingRequest>(request);
    if (!on_scheme_request_) return pending->finish({404, {}, {}});
    on_scheme_request_(std::move(web),
                       [pending](WebResponse response) { pending->finish(std::move(response)); });
  }

 private:
  // Registered per context rather than per view, so the owning object is found through the
  // widget's object data. A request from a view with no live WebKitNativeWebView is finished at
  // once with a not-found error.
  static void on_scheme(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* self =
        view ? static_cast<WebKitNativeWebView*>(g_object_get_data(G_OBJECT(view), native_key))
             : nullptr;
    if (!self) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no web view");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    self->scheme_request(request);
  }

  // Returns the context already made for this data folder, or builds a new one. With a folder, the
  // context gets its own data manager, with the cache under folder/cache and cookies in
  // folder/cookies.sqlite. Without a folder, WebKit's default context is used. Proxy, language,
  // automation and schemes are applied only when the context is first made, so later views of the
  // same folder run with the first view's values for these.
  static WebKitWebContext* context_for(const NativeWebViewOptions& options) {
    std::string key = options.data_folder ? options.data_folder->string() : std::string();
    if (auto found = contexts().find(key); found != contexts().end()) return found->second;
    WebKitWebContext* context;
    WebKitWebsiteDataManager* data;
    if (options.data_folder) {
      std::string cache = (*options.data_folder / "cache").string();
      data = webkit_website_data_manager_new("base-data-directory", key.c_str(),
                                             "base-cache-directory", cache.c_str(), nullptr);
      context = webkit_web_context_new_with_website_data_manager(data);
      std::string cookies = (*options.data_folder / "cookies.sqlite").string();
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
      g_object_unref(data);  // the context keeps it
    } else {
      context = webkit_web_context_get_default();
      data = webkit_web_context_get_website_data_manager(context);
    }
    if (options.proxy) {
      WebKitNetworkProxySettings* proxy =
          webkit_network_proxy_settings_new(options.proxy->c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                             proxy);
      webkit_network_proxy_settings_free(proxy);
    }
    if (!options.language.empty()) {
      const char* languages[] = {options.language.c_str(), nullptr};
      webkit_web_context_set_preferred_languages(context, languages);
    }
    if (options.automation) webkit_web_context_set_automation_allowed(context, TRUE);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const std::string& scheme : options.schemes) {
      // Each scheme is served by on_scheme and is registered as secure and CORS-enabled in the
      // context's security manager.
      webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_scheme, nullptr, nullptr);
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    contexts().emplace(key, context);
    return context;
  }

  // Passes on string messages only, with the page's current URL as the second argument. Any other
  // value, and any message arriving after the widget is gone, is dropped.
  void message(WebKitJavascriptResult* result) {
    expect_loop_thread();
    if (!on_message_ || !view_) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    on_message_(std::move(message), url());
  }

  GtkWidget* view_ = nullptr;
  std::function<void(WebRequest, WebRespond)> on_scheme_request_;
  std::function<void(std::string, std::string)> on_message_;
};

}  // namespace

// The engine's helper processes live beside its library, in the folder named
// after it; without them no web view can start.
bool helper_processes_present() {
  // dladdr on a WebKit symbol gives the path of the loaded library. Both helpers must be
  // executable files in the webkit2gtk-4.1 folder beside it.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&webkit_web_view_new), &info) || !info.dli_fname)
    return false;
  auto folder = std::filesystem::path(info.dli_fname).parent_path() / "webkit2gtk-4.1";
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"})
    if (access((folder / helper).c_str(), X_OK) != 0) return false;
  return true;
}

// Must run on the loop's thread. The view adds itself to the window's container and starts loading
// its URL at once.
std::shared_ptr<NativeWebView> make_webview(NativeWindow& window, NativeWebViewOptions options) {
  return std::make_shared<WebKitNativeWebView>(window, std::move(options));
}

}  // namespace kavrin::platform::gtk

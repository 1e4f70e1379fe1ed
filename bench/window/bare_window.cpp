// The baseline of the window benchmark: a bare GTK3 window whose WebKitGTK web
// view loads the page named by the first argument, with one custom scheme,
// "bench", that answers every request at once with "{}". A preflight gets the
// same access-control answer as the program's bridge scheme, and
// "bench://localhost/counts" tells how many requests of each method came.
// Nothing else, so that the difference to the real program is what the program
// adds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace {

std::map<std::string, int> methods_seen;

void answer_at_once(WebKitURISchemeRequest* request, gpointer) {
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  std::string method = method_text ? method_text : "GET";
  std::string body = "{}";
  if (g_str_has_suffix(webkit_uri_scheme_request_get_path(request), "/counts")) {
    body = "{";
    for (const auto& [name, count] : methods_seen)
      body += (body.size() > 1 ? ",\"" : "\"") + name + "\":" + std::to_string(count);
    body += "}";
  } else {
    ++methods_seen[method];
  }
  if (method == "OPTIONS") body.clear();
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  if (!body.empty()) webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (method == "OPTIONS") {
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", answer_at_once, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

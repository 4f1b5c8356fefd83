// Times a program from its start to the first window it maps on the X
// server, the moment a user first sees it: the clock starts just before the
// fork, and stops when the server reports the map of a new top-level window
// (run it without a window manager, which would map a frame instead).
// usage: first_map PROGRAM [ARGS...]   prints the milliseconds and leaves the
// program running; its pid goes to standard error.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_map PROGRAM [ARGS...]\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "first_map: cannot open the display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  std::fprintf(stderr, "%d\n", static_cast<int>(pid));
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                        reinterpret_cast<xcb_map_notify_event_t*>(e)->event == root &&
                        !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
    std::free(e);
    if (mapped) {
      const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
      std::printf("%.1f\n", ms.count());
      return 0;
    }
  }
  return 1;
}

// Looks at and clicks into the app's window on the X display in $DISPLAY, in
// coordinates of its content (inside the frame extents GTK announces):
//   x_probe size           prints "WIDTH HEIGHT" of the window titled "Lumarex"
// Without a compositor GTK announces no extents and draws a solid frame that
// the coordinates then include.
//   x_probe pixel X Y      prints "R G B" of the content's pixel at (X, Y)
//   x_probe click X Y      sends a primary-button click at (X, Y)
// Exit status 3 when no such window is mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string windowName(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return name;
}

Window findApp(Display* display, Window parent) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && !found;) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (windowName(display, children[i]) == "Lumarex") {
      found = children[i];
    } else {
      found = findApp(display, children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

// Left, right, top and bottom of the frame GTK draws around the content.
void frameExtents(Display* display, Window window, long extents[4]) {
  extents[0] = extents[1] = extents[2] = extents[3] = 0;
  Atom property = XInternAtom(display, "_GTK_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count == 4 && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);
    for (int i = 0; i < 4; ++i) extents[i] = values[i];
  }
  if (data) XFree(data);
}

unsigned long pixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0UL;
  unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

void sendButton(Display* display, Window window, int x, int y, int type) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XEvent event{};
  event.xbutton.type = type;
  event.xbutton.display = display;
  event.xbutton.window = window;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.subwindow = None;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.x_root = rootX;
  event.xbutton.y_root = rootY;
  event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  event.xbutton.button = Button1;
  event.xbutton.same_screen = True;
  // No event mask: the event goes to the client that made the window.
  XSendEvent(display, window, False, 0, &event);
  XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x_probe size | pixel X Y | click X Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return 1;
  }
  Window window = findApp(display, DefaultRootWindow(display));
  if (!window) return 3;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  long extents[4];
  frameExtents(display, window, extents);
  const std::string command = argv[1];
  if (command == "size") {
    std::printf("%ld %ld\n", attributes.width - extents[0] - extents[1], attributes.height - extents[2] - extents[3]);
    return 0;
  }
  if (argc != 4) return 2;
  const int x = std::atoi(argv[2]) + static_cast<int>(extents[0]);
  const int y = std::atoi(argv[3]) + static_cast<int>(extents[2]);
  if (command == "pixel") {
    unsigned long value = pixelAt(display, window, x, y);
    if (value == ~0UL) return 1;
    std::printf("%lu %lu %lu\n", (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return 0;
  }
  if (command == "click") {
    sendButton(display, window, x, y, ButtonPress);
    sendButton(display, window, x, y, ButtonRelease);
    return 0;
  }
  return 2;
}

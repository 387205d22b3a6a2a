// Real input and screen pictures on the X display in $DISPLAY, through the
// XTEST extension, so the app sees what a user's mouse and keyboard send:
//   x_input click X Y    moves the pointer to (X, Y) on the screen, clicks
//                        the primary button
//   x_input key NAME     presses and releases the key of the keysym NAME
//                        ("Right", "Escape", ...)
//   x_input shot PATH    writes the whole screen as a PNG to PATH
// Exit status 1 when the display or the extension is missing, 2 for bad use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int click(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  return 0;
}

int key(Display* display, const char* name) {
  const KeySym symbol = XStringToKeysym(name);
  if (symbol == NoSymbol) return 2;
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0) return 2;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XSync(display, False);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  return 0;
}

int shot(Display* display, const char* path) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return 1;
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  cairo_surface_flush(surface);
  for (int y = 0; y < attributes.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const uint32_t red = (pixel & image->red_mask) >> 16;
      const uint32_t green = (pixel & image->green_mask) >> 8;
      const uint32_t blue = pixel & image->blue_mask;
      row[x] = (red << 16) | (green << 8) | blue;
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_input click X Y | key NAME | shot PATH\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_input: cannot open the display\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x_input: the display has no XTEST extension\n");
    XCloseDisplay(display);
    return 1;
  }
  const std::string command = argv[1];
  int status = 2;
  if (command == "click" && argc == 4) {
    status = click(display, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "key") {
    status = key(display, argv[2]);
  } else if (command == "shot") {
    status = shot(display, argv[2]);
  }
  XCloseDisplay(display);
  return status;
}

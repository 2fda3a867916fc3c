// Writes the root window of the X display in $DISPLAY as a binary PPM (P6) on stdout, for the
// WebKitGTK smoke test's screenshot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no se pudo abrir el display X\n");
    return 1;
  }
  const Window raiz = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, raiz, &a);
  XImage* img = XGetImage(d, raiz, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "XGetImage falló\n");
    return 1;
  }
  std::printf("P6\n%d %d\n255\n", a.width, a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>((p & img->red_mask) >> 16),
                                    static_cast<unsigned char>((p & img->green_mask) >> 8),
                                    static_cast<unsigned char>(p & img->blue_mask)};
      std::fwrite(rgb, 1, 3, stdout);
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return 0;
}

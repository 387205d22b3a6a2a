#pragma once

#include <gtkmm/drawingarea.h>

#include <string>
#include <vector>

namespace lumarex::ui {

// A QR code of one text (error correction M, a quiet zone of four modules)
// drawn black on a white tile at a whole number of pixels a module, never
// fewer than four, so that a phone's camera reads it in either theme.
class QrCodeView : public Gtk::DrawingArea {
 public:
  static constexpr int kQuietZone = 4;
  static constexpr int kModulePixels = 4;

  explicit QrCodeView(const std::string& text);
  ~QrCodeView() override;

  // Modules per side without the quiet zone; 0 when the text could not be
  // encoded.
  int modules() const { return modules_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int modules_ = 0;
  std::vector<unsigned char> dark_;
};

}  // namespace lumarex::ui

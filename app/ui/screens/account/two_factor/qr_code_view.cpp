/*
 * Encodes a text into a square grid of dark and light modules once, in the constructor, and paints
 * that grid on each draw. Only the grid is kept, and it is wiped on destruction because it can be
 * read back into the text.
 */
#include "ui/screens/account/two_factor/qr_code_view.hpp"

#include <openssl/crypto.h>
#include <qrencode.h>

#include <algorithm>

namespace lumarex::ui {

QrCodeView::QrCodeView(const std::string& text) {
  set_name("two-step-qr-code");
  if (QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M)) {
    modules_ = code->width;
    dark_.resize(static_cast<std::size_t>(modules_) * static_cast<std::size_t>(modules_));
    // libqrencode keeps a module's colour in the lowest bit and its role in the others, so the
    // rest is masked off.
    for (std::size_t i = 0; i < dark_.size(); ++i) dark_[i] = code->data[i] & 1;
    // The code carries the set-up secret.
    OPENSSL_cleanse(code->data, dark_.size());
    QRcode_free(code);
  }
  // With 21 modules this asks for (21 + 8) * 4 = 116 pixels a side.
  const int side = (modules_ + 2 * kQuietZone) * kModulePixels;
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
}

QrCodeView::~QrCodeView() {
  if (!dark_.empty()) OPENSSL_cleanse(dark_.data(), dark_.size());
}

bool QrCodeView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int total = modules_ + 2 * kQuietZone;
  const int available = std::min(get_allocated_width(), get_allocated_height());
  // Integer division keeps modules whole: 200 pixels over 29 modules gives 6, a tile of 174 and an
  // offset of 13.
  const int module = std::max(kModulePixels, available / std::max(total, 1));
  const int side = total * module;
  const double x0 = (get_allocated_width() - side) / 2;
  const double y0 = (get_allocated_height() - side) / 2;
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(x0, y0, side, side);
  cr->fill();
  cr->set_source_rgb(0, 0, 0);
  for (int row = 0; row < modules_; ++row) {
    for (int column = 0; column < modules_; ++column) {
      if (!dark_[static_cast<std::size_t>(row * modules_ + column)]) continue;
      cr->rectangle(x0 + (column + kQuietZone) * module, y0 + (row + kQuietZone) * module, module, module);
    }
  }
  cr->fill();
  return true;
}

}  // namespace lumarex::ui

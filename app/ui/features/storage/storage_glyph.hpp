#pragma once

#include <gtkmm/drawingarea.h>

namespace lumarex::ui {

// The small line icons of the storage dialogs, drawn in a colour of the
// theme in force so that a theme switch recolours them in place.
class StorageGlyph : public Gtk::DrawingArea {
 public:
  enum class Shape {
    // A minus in a circle: one thing that will not work.
    minusInCircle,
    // A cloud struck through: no sharing from this storage.
    cloudStruckThrough,
  };

  // `colorName`: a theme colour ("lumarex_error", "lumarex_muted").
  StorageGlyph(Shape shape, const char* colorName, int size);

  Shape shape() const { return shape_; }
  const char* colorName() const { return colorName_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Shape shape_;
  const char* colorName_;
};

}  // namespace lumarex::ui

/*
 * Builds a centred error panel in one constructor: icon, title, optional text and Retry, stacked
 * from top to bottom. The texts are functions bound to the locale scope by reference, so `scope`
 * has to outlive the block. A click on Retry goes through an idle step guarded by the block's life
 * token before it reaches the caller's function.
 */
#include "ui/screens/utility/utility_load_failed_block.hpp"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cmath>

#include "ui/toolkit/max_width_box.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex::ui {

namespace {

constexpr int kMaxWidth = 380;
constexpr int kPadding = 32;
constexpr int kRetryIconGap = 8;
constexpr int kIconSize = 40;

}  // namespace

UtilityLoadFailedBlock::UtilityLoadFailedBlock(LocaleScope& scope, const std::string& name, bool withDescription,
                                               std::function<void()> onRetry, double topInset)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name(name);
  auto* panel = Gtk::make_managed<MaxWidthBox>(kMaxWidth);
  panel->set_halign(Gtk::ALIGN_CENTER);
  panel->set_valign(Gtk::ALIGN_CENTER);
  panel->set_spacing(12);
  panel->set_border_width(kPadding);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(kIconSize);
  panel->pack_start(*icon, false, false);
  auto label = [&](const std::string& labelName, TextSource text, bool bold) {
    auto* l = Gtk::make_managed<Gtk::Label>();
    l->set_name(labelName);
    l->set_line_wrap(true);
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    l->set_justify(Gtk::JUSTIFY_CENTER);
    if (bold) {
      // Bold is an attribute over the whole label, so it holds for a text of any length and the
      // text needs no markup escaping.
      Pango::AttrList attributes;
      auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
      attributes.insert(weight);
      l->set_attributes(attributes);
    }
    bindLabel(scope, *l, std::move(text));
    panel->pack_start(*l, false, false);
  };
  label(
      name + "-title", [&scope] { return catalogueOf(scope).albumOpenFailedTitle(); }, true);
  if (withDescription)
    label(
        name + "-text", [&scope] { return catalogueOf(scope).albumOpenFailedDescription(); }, false);
  // Running `onRetry` straight from the click could destroy the button during its own signal. The
  // idle step holds its own copy of the function and checks the token: of two quick clicks, the
  // first replaces the block and the second then does nothing.
  auto later = [alive = life_.token(), onRetry = std::move(onRetry)] {
    Glib::signal_idle().connect_once([alive, onRetry] {
      if (alive && onRetry) onRetry();
    });
  };
  auto* retry = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).retryAction(); }, BaseButtonTone::primary, std::move(later),
      "view-refresh-symbolic");
  retry->set_name(name + "-retry");
  if (Gtk::Widget* image = retry->get_image()) image->set_margin_end(kRetryIconGap);
  retry->set_halign(Gtk::ALIGN_CENTER);
  panel->pack_start(*retry, false, false);
  auto* reset = Gtk::make_managed<ScrolledUnderReset>(*panel);
  // The margin keeps the panel centred in the space below the header; a fractional inset is
  // rounded, so 63.5 becomes 64.
  reset->set_margin_top(static_cast<int>(std::lround(topInset)));
  pack_start(*reset, true, true);
  show_all();
}

}  // namespace lumarex::ui

/*
 * Shows one public link as a row and hands its clicks to functions the caller supplied. The row
 * owns a copy of the link, and its texts are bound to the locale scope through functions that read
 * that copy again. The date and subtitle helpers are free functions, and the row uses the subtitle
 * parts twice: to write the line and to decide whether to show it.
 */
#include "ui/screens/sharing/share_link/link_row.hpp"

#include <cstdio>

#include "l10n/app_localizations.hpp"
#include "themes/theme_css.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

std::string shareLinkDay(localtime::Moment moment) {
  const localtime::CivilTime civil = localtime::toLocal(moment);
  char text[32];
  // The sign is written apart from the digits because "%04d" counts it in the width: the year -44
  // would come out as "-044", while this form gives "-0044".
  const char* form = civil.year < 0 ? "-%04d-%02d-%02d" : "%04d-%02d-%02d";
  std::snprintf(text, sizeof text, form, civil.year < 0 ? -civil.year : civil.year, civil.month, civil.day);
  return text;
}

std::vector<std::string> shareLinkSubtitleParts(const AppLocalizations& texts, const AlbumShareLink& link) {
  std::vector<std::string> parts;
  if (link.passwordLocked) parts.push_back(texts.shareLinkPasswordLocked());
  if (link.createdAt) parts.push_back(texts.shareLinkCreatedOn(shareLinkDay(*link.createdAt)));
  if (link.expiresAt) parts.push_back(texts.shareLinkExpiresOn(shareLinkDay(*link.expiresAt)));
  return parts;
}

LinkRow::LinkRow(LocaleScope& scope, AlbumShareLink link, std::function<void()> onCopy, std::function<void()> onRevoke,
                 std::function<void()> onUnlock)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), scope_(scope), link_(std::move(link)) {
  // The parameter has been moved from by now, so the body reads link_ only.
  const std::string name = "share-link-" + std::to_string(link_.id);
  set_name(name);
  icon_.set_name(name + "-icon");
  icon_.set_from_icon_name(iconName(), Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  if (link_.passwordLocked) icon_.get_style_context()->add_class(component_class::errorText);
  pack_start(icon_, false, false);

  title_.set_name(name + "-title");
  title_.set_use_markup(false);
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  bindLabel(scope_, title_, [this] { return catalogueOf(scope_).shareLinkViews(static_cast<int>(link_.viewCount)); });
  texts_.pack_start(title_, false, false);
  subtitle_.set_name(name + "-subtitle");
  subtitle_.set_use_markup(false);
  subtitle_.set_xalign(0);
  subtitle_.set_line_wrap(true);
  subtitle_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  subtitle_.set_width_chars(16);
  subtitle_.set_max_width_chars(30);
  auto style = subtitle_.get_style_context();
  style->add_class(textRoleClass("bodySmall"));
  style->add_class(link_.passwordLocked ? component_class::errorText : css_class::muted);
  bindLabel(scope_, subtitle_, [this] {
    std::string joined;
    for (const std::string& part : shareLinkSubtitleParts(catalogueOf(scope_), link_)) {
      // The separator goes in only after some text: two parts give "a · b", one part stands alone.
      if (!joined.empty()) joined += " · ";
      joined += part;
    }
    return joined;
  });
  texts_.pack_start(subtitle_, false, false);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(texts_, true, true);

  if (link_.passwordLocked) {
    // onUnlock is copied here, not moved, because the next line still tests it. When it is empty
    // the button stays in view but insensitive.
    auto* unlock = iconButton(
        "-unlock", "changes-allow-symbolic", [this] { return catalogueOf(scope_).shareLinkUnlockAction(); }, onUnlock);
    unlock->set_sensitive(static_cast<bool>(onUnlock));
  }
  iconButton(
      "-copy", "edit-copy-symbolic", [this] { return catalogueOf(scope_).shareLinkCopyAction(); }, std::move(onCopy));
  iconButton(
      "-revoke", "edit-delete-symbolic", [this] { return catalogueOf(scope_).shareLinkRevokeAction(); },
      std::move(onRevoke));
  show_all();
  // Must follow show_all(), which would bring the empty line back. The no-show-all flag also keeps
  // it hidden when the parent calls show_all() on its rows.
  if (shareLinkSubtitleParts(catalogueOf(scope_), link_).empty()) {
    subtitle_.set_no_show_all(true);
    subtitle_.hide();
  }
}

std::string LinkRow::iconName() const {
  // The lock is tested first, so a locked link that also requires a password shows as unavailable.
  if (link_.passwordLocked) return "action-unavailable-symbolic";
  if (link_.requiresPassword) return "changes-prevent-symbolic";
  return "insert-link-symbolic";
}

Gtk::Button* LinkRow::iconButton(const std::string& suffix, const char* icon, TextSource tooltip,
                                 std::function<void()> action) {
  auto* button = Gtk::manage(new Gtk::Button());
  // Builds on the row's own name, so the constructor has to set that before it adds buttons.
  button->set_name(get_name() + suffix);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->get_style_context()->add_class(css_class::iconButton);
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->add(*image);
  bindTooltip(scope_, *button, tooltip);
  // The button holds only an image, so the tooltip's text also serves as its name for assistive
  // technology.
  bindAccessibleName(scope_, *button, tooltip);
  if (action) button->signal_clicked().connect([action = std::move(action)] { action(); });
  // Packed at the start, so buttons stand from left to right in the order of the calls.
  pack_start(*button, false, false);
  return button;
}

}  // namespace lumarex::ui

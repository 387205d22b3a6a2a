/*
 * Shows the tag editor as a dialog route: a content widget around a MediaTagEditor, with Cancel
 * and Save below it. Enter in the field and a picked suggestion both change the editor first and
 * then rebuild the chips from its list, so the chips hold no state of their own. Save reads the
 * list together with the text still in the field and removes the route with it; Cancel removes the
 * route with an empty result.
 */
#include "ui/features/media_actions/media_tag_editor_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>

#include <algorithm>
#include <memory>

#include "themes/theme_css.hpp"
#include "ui/features/media_actions/media_action_styles.hpp"
#include "ui/features/media_actions/media_tag_editor.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

class TagColumns : public Gtk::TreeModel::ColumnRecord {
 public:
  // A column must be added to the record before a store is created from it; the content's
  // constructor creates store_ from this record.
  TagColumns() { add(tag); }
  Gtk::TreeModelColumn<Glib::ustring> tag;
};

// The chips, the field and its suggestions; lives as long as the dialog.
class TagEditorContent : public Gtk::Box {
 public:
  // The defined tags are copied into the editor, not moved, because the body still reads them to
  // fill the completion's store.
  TagEditorContent(LocaleScope& scope, std::vector<std::string> initial, std::vector<std::string> defined)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), scope_(scope), editor_(std::move(initial), defined) {
    set_name("media-tags-content");
    // Room for a few chips on a line.
    set_size_request(320, -1);
    chips_.set_name("media-tags-chips");
    chips_.set_selection_mode(Gtk::SELECTION_NONE);
    chips_.set_row_spacing(6);
    chips_.set_column_spacing(6);
    chips_.set_homogeneous(false);
    chips_.set_max_children_per_line(8);
    // Shown only while there are tags, whatever shows the dialog.
    chips_.set_no_show_all(true);
    pack_start(chips_, false, false);

    field_.set_name("media-tags-field");
    // Enter belongs to adding a tag here, so it must not also press the dialog's default button.
    field_.set_activates_default(false);
    bindPlaceholder();
    scope_.signal_changed().connect(sigc::mem_fun(*this, &TagEditorContent::bindPlaceholder));
    // The field is emptied even when addTag refuses the text, so entering a tag that is already
    // listed just clears it.
    field_.signal_activate().connect([this] {
      editor_.addTag(field_.get_text().raw());
      field_.set_text("");
      field_.grab_focus();
      refreshChips();
    });
    pack_start(field_, false, false);

    store_ = Gtk::ListStore::create(columns_);
    // Rows keep the tags exactly as given, since the match function compares a row's text with the
    // suggestions by equality.
    for (const auto& tag : defined) (*store_->append())[columns_.tag] = tag;
    completion_ = Gtk::EntryCompletion::create();
    completion_->set_model(store_);
    completion_->set_text_column(columns_.tag);
    completion_->set_minimum_key_length(1);
    completion_->set_inline_completion(false);
    completion_->set_popup_single_match(true);
    // The suggestion rule is the editor's, not the completion's prefix match.
    completion_->set_match_func([this](const Glib::ustring&, const Gtk::TreeModel::const_iterator& row) {
      // Runs for one row at a time and ignores the key GTK passes, because the editor does its own
      // normalising of the field's text. Asking the editor also hides tags that already have a
      // chip.
      const std::string tag = Glib::ustring((*row)[columns_.tag]).raw();
      const auto offered = editor_.suggestions(field_.get_text().raw());
      return std::find(offered.begin(), offered.end(), tag) != offered.end();
    });
    // Connected ahead of the default handler and answering true, which stops it: GTK would
    // otherwise write the chosen text into the field that was just cleared.
    completion_->signal_match_selected().connect(
        [this](const Gtk::TreeModel::iterator& row) {
          editor_.addTag(Glib::ustring((*row)[columns_.tag]).raw());
          field_.set_text("");
          field_.grab_focus();
          refreshChips();
          return true;
        },
        false);
    field_.set_completion(completion_);
    refreshChips();
    show_all();
  }

  // Text typed but not yet entered counts as a tag, so Save does not lose it.
  std::vector<std::string> result() const { return editor_.save(field_.get_text().raw()); }

 private:
  void bindPlaceholder() {
    const std::string hint = catalogueOf(scope_).mediaTagsInputHint();
    field_.set_placeholder_text(hint);
    // The hint also serves as the accessible name, since the field is given no label of its own.
    if (auto accessible = field_.get_accessible()) accessible->set_name(hint);
  }

  void refreshChips() {
    // FlowBox wraps each chip in a FlowBoxChild, and those wrappers are what is listed here. The
    // list is a separate vector, so removing while looping does not disturb it.
    for (Gtk::Widget* child : chips_.get_children()) chips_.remove(*child);
    for (const auto& tag : editor_.tags()) {
      auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
      chip->set_name("media-tag-chip " + tag);
      chip->get_style_context()->add_class("media-tag-chip");
      chip->set_halign(Gtk::ALIGN_START);
      // Tags are the user's text: shown as they are, never as markup.
      auto* label = Gtk::manage(new Gtk::Label(tag));
      label->get_style_context()->add_class(textRoleClass("labelLarge"));
      auto* remove = Gtk::manage(new Gtk::Button());
      remove->set_name("media-tag-remove " + tag);
      remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
      remove->get_style_context()->add_class(css_class::iconButton);
      remove->set_relief(Gtk::RELIEF_NONE);
      if (auto accessible = remove->get_accessible()) accessible->set_name(tag);
      // The tag is captured by value: the loop's reference points into the editor's list, which
      // removeTag changes.
      remove->signal_clicked().connect([this, tag] {
        editor_.removeTag(tag);
        // After the click has finished with the button.
        Glib::signal_idle().connect_once([this, alive = life_.token()] {
          if (alive) refreshChips();
        });
      });
      chip->pack_start(*label, false, false);
      chip->pack_start(*remove, false, false);
      chips_.add(*chip);
      chip->show_all();
      // The parent is the wrapper that add() put around the chip. Showing the chip does not show
      // its wrapper, and without the start alignment the wrapper would fill its whole cell.
      chip->get_parent()->set_halign(Gtk::ALIGN_START);
      chip->get_parent()->show();
    }
    // Set by hand after each rebuild, as show_all skips this box.
    chips_.set_visible(!editor_.tags().empty());
  }

  LocaleScope& scope_;
  MediaTagEditor editor_;
  Gtk::FlowBox chips_;
  Gtk::Entry field_;
  TagColumns columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Glib::RefPtr<Gtk::EntryCompletion> completion_;
  // Declared last and so destroyed first, before the editor and the widgets that the idle call
  // uses.
  LifeGuard life_;
};

}  // namespace

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// and references could outlive what they refer to. A key without a navigator gives none at once,
// with no dialog shown.
Task<std::optional<std::vector<std::string>>> MediaTagEditorDialog::show(NavigatorKey key,
                                                                         std::vector<std::string> initialTags,
                                                                         std::vector<std::string> definedTags) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureMediaActionStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    auto* content = Gtk::manage(new TagEditorContent(scope, initialTags, definedTags));
    Route* self = &route;
    auto close = [navigator, self](RouteResult value) {
      // The check comes before the route is dereferenced: once the navigator no longer holds it, a
      // late click does nothing.
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };
    auto* cancel = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::ghost, [close] { close({}); }));
    cancel->set_name("media-tags-cancel");
    auto* save = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().saveAction(); }, BaseButtonTone::primary,
        [close, content] { close(RouteResult(content->result())); }));
    save->set_name("media-tags-save");
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [texts] { return texts().mediaTagsTitle(); }, *content, std::vector<Gtk::Widget*>{cancel, save});
    dialog->set_name("media-tags-dialog");
    return dialog;
  });
  co_return resultAs<std::vector<std::string>>(result);
}

}  // namespace lumarex::ui

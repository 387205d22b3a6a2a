/*
 * Builds the question dialogs for camera photos and hands the user's choice back to the coroutine
 * that asked. Three of them are a PromptDialog described by a list of lines and a list of actions;
 * the album question is a widget of its own with cards to select. All go through showPrompt: a
 * button pops the dialog with a value, and the waiting code receives it as an optional. Texts are
 * functions of the catalogue, not strings, so open dialogs can follow a change of language.
 */
#include "ui/app/camera_prompts/camera_prompt_dialogs.hpp"

#include <array>
#include <charconv>
#include <functional>

#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

using Texts = std::function<std::string(const AppLocalizations&)>;

// The text is a function that is called again on each refresh, so a line can change, appear or
// vanish while the dialog is open.
struct PromptLine {
  std::string name;
  Texts text;
  bool muted = false;
};

// `value` is what the dialog is popped with. It must hold the same type that showPrompt is asked
// for, as the result is read back as that type.
struct PromptAction {
  std::string name;
  Texts label;
  BaseButtonTone tone;
  std::any value;
};

// A question dialog of plain lines; its actions close it with their value.
// Lines whose text is empty are hidden; `changed`, when given, re-reads them.
class PromptDialog : public Gtk::Box {
 public:
  // Needs a key whose navigator exists, because the initializer dereferences it; showPrompt checks
  // this before it builds. `changed` must be valid during construction.
  PromptDialog(NavigatorKey key, std::string name, Texts title, std::vector<PromptLine> lines,
               std::vector<PromptAction> actions, sigc::signal<void()>* changed = nullptr)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)), scope_(key_.navigator()->root().localeScope()) {
    set_name(name);
    for (PromptLine& line : lines) {
      auto label = std::make_unique<Gtk::Label>();
      label->set_name(line.name);
      label->set_xalign(0);
      label->set_line_wrap(true);
      // With wrapping on, the tiny maximum keeps a long text from asking for a wide dialog: the
      // label wraps to the width it is given.
      label->set_max_width_chars(1);
      label->get_style_context()->add_class(css_class::dialogContent);
      if (line.muted) label->get_style_context()->add_class(css_class::muted);
      content_.pack_start(*label, false, false);
      lines_.emplace_back(std::move(label), std::move(line.text));
    }
    std::vector<Gtk::Widget*> buttons;
    for (PromptAction& action : actions) {
      // The label function and the value are copied into the callbacks, since `actions` is gone
      // once the constructor ends.
      auto button = std::make_unique<BaseButton>(
          scope_, [this, label = action.label] { return label(catalogueOf(scope_)); }, action.tone,
          [this, value = action.value] {
            // Looked up at the press, not stored, because the navigator may have gone by then.
            if (Navigator* navigator = key_.navigator()) navigator->pop(value);
          });
      button->set_name(action.name);
      buttons.push_back(button.get());
      buttons_.push_back(std::move(button));
    }
    frame_ = std::make_unique<BaseDialog>(
        key_, scope_, [this, title] { return title(catalogueOf(scope_)); }, content_, buttons);
    pack_start(*frame_, true, true);
    frame_->show();
    // A slot made with mem_fun on a widget is disconnected when the widget is destroyed, so the
    // scope and the source may outlive the dialog.
    scope_.signal_changed().connect(sigc::mem_fun(*this, &PromptDialog::refresh));
    if (changed != nullptr) changed->connect(sigc::mem_fun(*this, &PromptDialog::refresh));
    // The labels were created empty; this first run fills them and hides those with nothing to
    // say.
    refresh();
  }

 private:
  void refresh() {
    const AppLocalizations& texts = catalogueOf(scope_);
    for (auto& [label, text] : lines_) {
      const std::string value = text(texts);
      label->set_text(value);
      label->set_visible(!value.empty());
    }
  }

  // The order matters twice. key_ is initialized before scope_, which is read through it, and
  // destruction runs in reverse, so the frame goes before the buttons and content it was given.
  NavigatorKey key_;
  LocaleScope& scope_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  std::vector<std::pair<std::unique_ptr<Gtk::Label>, Texts>> lines_;
  std::vector<std::unique_ptr<BaseButton>> buttons_;
  std::unique_ptr<BaseDialog> frame_;
};

// Runs one dialog to its end. With no navigator it gives nullopt at once and `build` is never
// called, which is what lets the dialog constructors rely on a navigator.
template <typename T>
Task<std::optional<T>> showPrompt(NavigatorKey key, std::function<std::unique_ptr<Gtk::Widget>()> build) {
  if (key.navigator() == nullptr) co_return std::nullopt;
  RouteResult result = co_await showDialog(key, [build](Route&) { return build(); });
  co_return resultAs<T>(result);
}

// to_chars ignores the locale, so the separator is a point in each language. A number that does
// not fit the buffer becomes "0".
std::string oneDecimal(double value) {
  std::array<char, 32> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

}  // namespace

// Zero and negative counts give "0 B", so a caller for whom a negative number means unknown must
// test for that first.
std::string cameraImportByteSize(std::int64_t bytes) {
  if (bytes < 1) return "0 B";
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, however large the value: 5120 TB stays "5120 TB".
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  // One decimal is shown only below 100 and above plain bytes: 1536 gives "1.5 KB", 500 gives "500
  // B", and 157286400 gives "150 MB". Adding 0.5 before the cast rounds to the nearest whole
  // number.
  const std::string number =
      unit > 0 && value < 100 ? oneDecimal(value) : std::to_string(static_cast<std::int64_t>(value + 0.5));
  return number + " " + kUnits[unit];
}

// `refused` adds a hint and swaps the main button: the first time it offers to allow access, after
// a refusal it offers to open the settings. The other button stays the same.
Task<std::optional<MediaLibraryPermissionChoice>> showMediaLibraryPermissionDialog(NavigatorKey key, bool refused) {
  return showPrompt<MediaLibraryPermissionChoice>(key, [key, refused]() -> std::unique_ptr<Gtk::Widget> {
    std::vector<PromptLine> lines = {
        {"mediaLibraryPermissionBody", [](const AppLocalizations& t) { return t.mediaLibraryPermissionBody(); }}};
    if (refused) {
      lines.push_back({"mediaLibraryPermissionDeniedHint",
                       [](const AppLocalizations& t) { return t.mediaLibraryPermissionDeniedHint(); }});
    }
    std::vector<PromptAction> actions = {
        {"mediaLibraryPermissionNotNowAction",
         [](const AppLocalizations& t) { return t.mediaLibraryPermissionNotNowAction(); }, BaseButtonTone::ghost,
         MediaLibraryPermissionChoice::notNow}};
    if (refused) {
      actions.push_back({"mediaLibraryPermissionOpenSettingsAction",
                         [](const AppLocalizations& t) { return t.mediaLibraryPermissionOpenSettingsAction(); },
                         BaseButtonTone::primary, MediaLibraryPermissionChoice::openSettings});
    } else {
      actions.push_back({"mediaLibraryPermissionAllowAction",
                         [](const AppLocalizations& t) { return t.mediaLibraryPermissionAllowAction(); },
                         BaseButtonTone::primary, MediaLibraryPermissionChoice::allow});
    }
    return std::make_unique<PromptDialog>(
        key, "MediaLibraryPermissionDialog", [](const AppLocalizations& t) { return t.mediaLibraryPermissionTitle(); },
        std::move(lines), std::move(actions));
  });
}

// No change signal is passed to this dialog, so its lines are re-read only when the language
// changes.
Task<std::optional<FullFileAccessChoice>> showFullFileAccessDialog(NavigatorKey key) {
  return showPrompt<FullFileAccessChoice>(key, [key]() -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<PromptDialog>(
        key, "FullFileAccessDialog", [](const AppLocalizations& t) { return t.fullFileAccessTitle(); },
        std::vector<PromptLine>{
            {"fullFileAccessBody", [](const AppLocalizations& t) { return t.fullFileAccessBody(); }},
            {"fullFileAccessFallbackHint", [](const AppLocalizations& t) { return t.fullFileAccessFallbackHint(); },
             true}},
        std::vector<PromptAction>{
            {"fullFileAccessNotNowAction", [](const AppLocalizations& t) { return t.fullFileAccessNotNowAction(); },
             BaseButtonTone::ghost, FullFileAccessChoice::notNow},
            {"fullFileAccessOpenSettingsAction",
             [](const AppLocalizations& t) { return t.fullFileAccessOpenSettingsAction(); }, BaseButtonTone::primary,
             FullFileAccessChoice::openSettings}});
  });
}

// `source` is held by reference in the lines and must outlive the open dialog; `name` is copied.
Task<std::optional<CameraHistoryImportDecision>> showCameraHistoryImportDialog(NavigatorKey key,
                                                                               CameraImportPromptSource& source,
                                                                               std::string name) {
  return showPrompt<CameraHistoryImportDecision>(key, [key, &source, name]() -> std::unique_ptr<Gtk::Widget> {
    // An answer that is not known yet counts as no library.
    auto hasLibrary = [&source] { return source.accountHasLibrary().value_or(false); };
    std::vector<PromptLine> lines = {
        {"cameraHistoryImportBody",
         [hasLibrary, name](const AppLocalizations& t) {
           return hasLibrary() ? t.cameraHistoryImportAccountHasLibraryBody(name) : t.cameraHistoryImportBody();
         }},
        {"cameraHistoryImportImportAllNote",
         [&source, name](const AppLocalizations& t) {
           return source.historyImportWaitsForDownload() ? t.cameraHistoryImportImportAllNoteSyncing(name, name)
                                                         : t.cameraHistoryImportImportAllNoteLocal(name);
         },
         true},
        {"cameraHistoryImportDoublingNote",
         [](const AppLocalizations& t) { return t.cameraHistoryImportDoublingNote(); }, true},
        {"cameraHistoryImportEstimate",
         [&source](const AppLocalizations& t) {
           // This line is the one that speaks while there is no estimate, as loading or as
           // unavailable; the space lines below stay hidden then.
           auto estimate = source.historyImportEstimate();
           if (!estimate) {
             return source.historyImportEstimateLoading() ? t.cameraHistoryImportEstimateLoading()
                                                          : t.cameraHistoryImportEstimateUnavailable();
           }
           return t.cameraHistoryImportItemCount(estimate->assetCount);
         }},
        {"cameraHistoryImportSpace",
         [&source](const AppLocalizations& t) -> std::string {
           auto estimate = source.historyImportEstimate();
           if (!estimate) return {};
           // An estimate can exist with no sized item behind it. Saying so avoids a misleading "0
           // B".
           if (estimate->estimatedBytes < 1 || estimate->sizedAssetCount < 1) {
             return t.cameraHistoryImportEstimateUnavailable();
           }
           const std::string size = cameraImportByteSize(estimate->estimatedBytes);
           // When some sizes are missing, the total covers only a part, and the text says so.
           return estimate->isSizeEstimateComplete() ? t.cameraHistoryImportSpaceNeeded(size)
                                                     : t.cameraHistoryImportSpaceNeededPartial(size);
         }},
        {"cameraHistoryImportFreeSpace",
         [&source](const AppLocalizations& t) -> std::string {
           auto estimate = source.historyImportEstimate();
           // Negative free space is taken as unknown and hides the line.
           if (!estimate || estimate->freeBytes < 0) return {};
           auto remaining = estimate->remainingFreeBytes();
           // A negative remainder hides it too, as the size formatter would turn it into "0 B".
           if (!remaining || *remaining < 0) return {};
           return t.cameraHistoryImportFreeSpace(cameraImportByteSize(estimate->freeBytes),
                                                 cameraImportByteSize(*remaining));
         }},
        {"cameraHistoryImportInsufficientSpace",
         [&source](const AppLocalizations& t) -> std::string {
           auto estimate = source.historyImportEstimate();
           return estimate && estimate->mayNotFit() ? t.cameraHistoryImportInsufficientSpace() : std::string();
         }},
    };
    std::vector<PromptAction> actions;
    // The main button depends on the account: with a library it is to take only new items, without
    // one it is to import all. The values move with the buttons, so each label keeps its meaning.
    if (hasLibrary()) {
      actions = {{"cameraHistoryImportAcceptPlainAction",
                  [](const AppLocalizations& t) { return t.cameraHistoryImportAcceptPlainAction(); },
                  BaseButtonTone::ghost, CameraHistoryImportDecision::importAll},
                 {"cameraHistoryImportDeclineRecommendedAction",
                  [](const AppLocalizations& t) { return t.cameraHistoryImportDeclineRecommendedAction(); },
                  BaseButtonTone::primary, CameraHistoryImportDecision::onlyNew}};
    } else {
      actions = {{"cameraHistoryImportDeclineAction",
                  [](const AppLocalizations& t) { return t.cameraHistoryImportDeclineAction(); }, BaseButtonTone::ghost,
                  CameraHistoryImportDecision::onlyNew},
                 {"cameraHistoryImportAcceptAction",
                  [](const AppLocalizations& t) { return t.cameraHistoryImportAcceptAction(); },
                  BaseButtonTone::primary, CameraHistoryImportDecision::importAll}};
    }
    // The source's signal makes the lines follow the estimate as it loads.
    return std::make_unique<PromptDialog>(
        key, "CameraHistoryImportDialog", [](const AppLocalizations& t) { return t.cameraHistoryImportTitle(); },
        std::move(lines), std::move(actions), &source.signal_changed());
  });
}

// Like PromptDialog, needs a key whose navigator exists. Nothing is selected at first, and the
// confirm button has no handler until select() gives it one.
CameraAlbumQuestionDialog::CameraAlbumQuestionDialog(NavigatorKey key, std::vector<CameraAlbumCandidate> candidates)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)) {
  set_name("CameraAlbumQuestionDialog");
  LocaleScope& scope = key_.navigator()->root().localeScope();
  message_.set_xalign(0);
  message_.set_line_wrap(true);
  message_.set_max_width_chars(1);
  message_.get_style_context()->add_class(css_class::dialogContent);
  bindLabel(scope, message_, [&scope] { return catalogueOf(scope).cameraAlbumQuestionMessage(); });
  content_.pack_start(message_, false, false);
  // cards_ and cardIds_ grow together, so an index means the same card in both. The callback
  // copies the id, which must happen before the id is moved away at the end.
  auto addCard = [&](std::string id, TextSource title, TextSource detail) {
    auto card = std::make_unique<SelectableOptionCard>(group_, scope, std::move(title), TextSource{}, std::move(detail),
                                                       false, [this, id] { select(id); });
    card->set_name("cameraAlbumCandidate:" + id);
    content_.pack_start(*card, false, false);
    cards_.push_back(std::move(card));
    cardIds_.push_back(std::move(id));
  };
  // A title is the album's own and stays as it is; the count goes through the catalogue and
  // follows the language.
  for (const CameraAlbumCandidate& candidate : candidates) {
    addCard(
        candidate.albumId, [title = candidate.title] { return title; },
        [&scope, count = candidate.photoCount] { return catalogueOf(scope).cameraAlbumQuestionPhotoCount(count); });
  }
  // The empty id stands for a new album. select() turns it into an answer without an albumId.
  addCard(
      "", [&scope] { return catalogueOf(scope).cameraAlbumQuestionNewOption(); },
      [&scope] { return catalogueOf(scope).cameraAlbumQuestionNewExplanation(); });
  // The cards take the dialog's whole width, so that their titles fit.
  content_.set_size_request(BaseDialog::kMaxWidth - 32, -1);
  content_.show_all();

  // Pops without a value, which differs from choosing a new album: that pops an answer whose
  // albumId is unset.
  notNow_ = std::make_unique<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).cameraAlbumQuestionNotNowAction(); }, BaseButtonTone::ghost,
      [this] {
        if (Navigator* navigator = key_.navigator()) navigator->pop();
      });
  notNow_->set_name("cameraAlbumQuestionNotNowAction");
  confirm_ = std::make_unique<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).cameraAlbumQuestionConfirmAction(); }, BaseButtonTone::primary);
  confirm_->set_name("cameraAlbumQuestionConfirmAction");
  frame_ = std::make_unique<BaseDialog>(
      key_, scope, [&scope] { return catalogueOf(scope).cameraAlbumQuestionTitle(); }, content_,
      std::vector<Gtk::Widget*>{notNow_.get(), confirm_.get()});
  pack_start(*frame_, true, true);
  frame_->show();
}

// Marks the one card with this id and replaces the confirm handler, so a press sends the latest
// choice. After "a" and then "", only the new-album card is marked and the answer carries no id.
void CameraAlbumQuestionDialog::select(std::string albumId) {
  selected_ = albumId;
  for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setSelected(cardIds_[i] == albumId);
  confirm_->setOnPressed([this, albumId] {
    CameraAlbumQuestionAnswer answer;
    if (!albumId.empty()) answer.albumId = albumId;
    if (Navigator* navigator = key_.navigator()) navigator->pop(answer);
  });
}

Task<std::optional<CameraAlbumQuestionAnswer>> showCameraAlbumQuestionDialog(
    NavigatorKey key, std::vector<CameraAlbumCandidate> candidates) {
  return showPrompt<CameraAlbumQuestionAnswer>(key, [key, candidates]() -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CameraAlbumQuestionDialog>(key, candidates);
  });
}

// `sync` is used again after the dialog closes, so it must outlive the whole flow.
Task<void> showCameraAlbumQuestion(NavigatorKey key, CameraAlbumQuestionSource& sync) {
  std::vector<CameraAlbumCandidate> candidates = sync.cameraAlbumCandidates();
  // With nothing to offer, the question is not noted as asked.
  if (candidates.empty()) co_return;
  // Noted before the dialog opens, so a question that is dismissed counts as asked too.
  sync.noteCameraAlbumQuestionAsked();
  if (!key.mounted()) co_return;
  std::optional<CameraAlbumQuestionAnswer> answer = co_await showCameraAlbumQuestionDialog(key, candidates);
  // Closing without a choice ends here; the source gets no answer.
  if (!answer) co_return;
  co_await sync.answerCameraAlbumQuestion(answer->albumId);
}

}  // namespace lumarex::ui

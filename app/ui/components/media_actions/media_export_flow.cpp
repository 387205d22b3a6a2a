/*
 * Copies one or several media items to a place the user picks. Both entry points go through
 * pickAllowedFolder, which asks again while the chosen folder lies inside the library. A single
 * item is then written straight to its save path. Several items go through runWithProgress, where
 * a timer puts up a dialog that shares one state object with the running export. Awaits can
 * outlast the host, so its existence is tested again before messages and further dialogs.
 */
#include "ui/components/media_actions/media_export_flow.hpp"

#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <filesystem>
#include <utility>

#include "core/async.hpp"
#include "core/log.hpp"
#include "services/export/export_files.hpp"
#include "services/export/export_naming.hpp"
#include "themes/theme_css.hpp"
#include "ui/components/base_button.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/components/media_actions/media_action_dialogs.hpp"
#include "ui/components/media_actions/media_action_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"

namespace lumarex::ui {
namespace {

// What the export and its progress dialog share; the dialog may outlive
// neither the export nor this state, so both hold it.
struct ExportProgressState {
  LibraryExportProgress progress;
  // Raised by the dialog's controls and read through the callback given to exportFiles. Nothing
  // lowers it again during an export.
  bool cancelled = false;
  sigc::signal<void()> changed;
};

// The bar and the count; follows the shared progress while it lives.
class ExportProgressBody : public Gtk::Box {
 public:
  ExportProgressBody(LocaleScope& scope, std::shared_ptr<ExportProgressState> state)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), scope_(scope), state_(std::move(state)) {
    get_style_context()->add_class(css_class::dialogContent);
    bar_.set_name("export-progress-bar");
    bar_.set_size_request(280, 6);
    bar_.get_style_context()->add_class("export-progress");
    count_.set_name("export-progress-count");
    count_.set_xalign(0);
    pack_start(bar_, false, false);
    pack_start(count_, false, false);
    // Widgets are sigc::trackable, so both connections end with this body even when the export
    // still holds the state and goes on emitting.
    state_->changed.connect(sigc::mem_fun(*this, &ExportProgressBody::refresh));
    scope_.signal_changed().connect(sigc::mem_fun(*this, &ExportProgressBody::refresh));
    refresh();
  }

 private:
  void refresh() {
    const auto& p = state_->progress;
    // Without a known total there is no fraction to show, so each refresh only pulses the bar.
    // With 3 of 12 processed it stands at 0.25; the cast keeps that from becoming an integer
    // division.
    if (p.total <= 0) {
      bar_.pulse();
    } else {
      bar_.set_fraction(static_cast<double>(p.processed) / p.total);
    }
    count_.set_text(catalogueOf(scope_).bulkProgressCount(p.processed, p.total));
  }

  LocaleScope& scope_;
  std::shared_ptr<ExportProgressState> state_;
  Gtk::ProgressBar bar_;
  Gtk::Label count_;
};

std::unique_ptr<Gtk::Widget> buildProgressDialog(Route& route, const NavigatorKey& key,
                                                 std::shared_ptr<ExportProgressState> state) {
  ensureMediaActionStyles();
  LocaleScope& scope = key.navigator()->root().localeScope();
  auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
  auto* body = Gtk::manage(new ExportProgressBody(scope, state));
  // Cancelling only raises the flag; it neither closes the dialog nor interrupts a write. The
  // button, the Escape handler and the will-pop handler each keep a copy, which holds the state
  // alive.
  auto cancel = [state] { state->cancelled = true; };
  auto* cancelButton = Gtk::manage(new BaseButton(
      scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary, cancel));
  cancelButton->set_name("export-progress-cancel");
  auto dialog = std::make_unique<BaseDialog>(
      key, scope, [texts] { return texts().exportMediaProgressTitle(); }, *body,
      std::vector<Gtk::Widget*>{cancelButton});
  dialog->set_name("export-progress-dialog");
  // Neither Escape nor the close control closes it: they stop the export after
  // the current file, and the dialog goes when the export has stopped.
  dialog->add_events(Gdk::KEY_PRESS_MASK);
  // The final false connects this ahead of the default handler, so returning true keeps Escape
  // from going any further.
  dialog->signal_key_press_event().connect(
      [cancel](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        cancel();
        return true;
      },
      false);
  route.setWillPop([cancel] {
    cancel();
    return false;
  });
  return dialog;
}

}  // namespace

MediaExportWriters MediaExportWriters::platform() {
  // releaseFolder is not set here, which makes release() fall back to the export service.
  return {.writeFile = writePlatformExportFile,
          .writeFileDirect = writePlatformExportFileDirect,
          .exportFiles = exportMediaFiles};
}

MediaExportFlow::MediaExportFlow(MediaActionContext context, std::function<void(std::string)> showMessage,
                                 MediaExportWriters writers)
    : context_(std::move(context)), showMessage_(std::move(showMessage)), writers_(std::move(writers)) {}

void MediaExportFlow::release(const std::string& folder) const {
  if (writers_.releaseFolder) {
    writers_.releaseFolder(folder);
  } else {
    context_.exportService.releaseDirectory(folder);
  }
}

void MediaExportFlow::say(const std::string& text) const {
  if (showMessage_) showMessage_(text);
}

Task<bool> MediaExportFlow::askForAnotherFolder() {
  auto answer = co_await askWithDialog(
      context_.key, [](const AppLocalizations& t) { return t.exportMediaFolderInLibraryTitle(); },
      [](const AppLocalizations& t) { return t.exportMediaFolderInLibraryBody(); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.exportFolderInLibraryChooseAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::primary, "export-folder-in-library");
  // A dialog closed without an answer counts as a no.
  co_return answer.value_or(false);
}

// Returns a folder outside the library, or nullopt once the user gives up, a step fails or the
// host is gone. folderOf maps the picked path to the folder to test: the parent for a save file,
// the path itself for a directory. A picked path that is not accepted goes to onDiscarded; an
// accepted one is the caller's to release.
Task<std::optional<std::string>> MediaExportFlow::pickAllowedFolder(
    std::function<Task<PickedPath>()> pick, std::function<std::string(const std::string&)> folderOf,
    std::string failure, std::function<void(const std::string&)> onDiscarded) {
  auto discard = [&onDiscarded](const std::string& path) {
    if (onDiscarded) onDiscarded(path);
  };
  for (;;) {
    PickedPath picked;
    try {
      picked = co_await pick();
    } catch (const std::exception& error) {
      log::debug("MediaExportFlow: the picker failed: " + std::string(error.what()));
      if (context_.hostExists()) say(failure);
      co_return std::nullopt;
    }
    // Cancelling the picker ends the flow quietly, without the failure message.
    if (!picked || picked->empty()) co_return std::nullopt;
    const std::string path = *picked;
    if (!context_.hostExists()) {
      discard(path);
      co_return std::nullopt;
    }
    const std::string folder = folderOf(path);
    bool inside = false;
    try {
      inside = co_await context_.isInsideLibrary(folder);
    } catch (const std::exception& error) {
      log::debug("MediaExportFlow: the library test failed: " + std::string(error.what()));
      discard(path);
      if (context_.hostExists()) say(failure);
      co_return std::nullopt;
    }
    if (!inside && context_.hostExists()) co_return folder;
    // The path is refused here for one of two reasons: it lies in the library, or the host went
    // away during the test. Only the first leads to another question.
    discard(path);
    if (!context_.hostExists()) co_return std::nullopt;
    const bool again = co_await askForAnotherFolder();
    if (!again || !context_.hostExists()) co_return std::nullopt;
  }
}

Task<void> MediaExportFlow::exportItem(AlbumMediaItem item) {
  if (item.path.empty()) co_return;
  const std::string failed = context_.texts().exportMediaFileFailedMessage();
  std::optional<std::string> chosen;
  std::optional<std::string> savePath;
  // This coroutine writes to chosen and savePath in the enclosing frame, which stays alive because
  // exportItem awaits pickAllowedFolder. Each accepted answer overwrites the values of the round
  // before.
  auto pick = [&]() -> Task<PickedPath> {
    PickedPath answer = co_await context_.exportService.pickSaveFile(MediaExportService::extensionOf(item.fileName),
                                                                     exportProposedName(item.fileName));
    if (!answer || answer->empty()) co_return std::nullopt;
    chosen = *answer;
    savePath = exportSavePath(*answer, item.fileName);
    co_return savePath;
  };
  auto parentOf = [](const std::string& path) { return std::filesystem::path(path).parent_path().string(); };
  auto folder = co_await pickAllowedFolder(pick, parentOf, failed);
  // savePath alone proves nothing: if the first pick was refused and the second cancelled, it
  // still holds the refused path. The returned folder tells whether the pick was accepted.
  if (!folder || !savePath || !context_.hostExists()) co_return;

  // The comparison runs on a worker, so the lambda takes copies of both paths. It has to come
  // before the write, since the direct writer may be given an existing file as its target.
  const bool same = co_await onWorker(Lane::io, [a = item.path, b = *savePath] { return isSameExportPath(a, b); });
  if (!context_.hostExists()) co_return;
  if (same) {
    say(context_.texts().exportMediaSameFileMessage());
    co_return;
  }
  std::string message;
  try {
    if (*savePath != *chosen) {
      // The user never confirmed this exact name: never overwrite.
      const bool written = co_await writers_.writeFile(item.path, *savePath);
      // A false answer means nothing was written; it is reported as one skipped file, not as a
      // failure.
      message = written ? context_.texts().exportLibraryDone(1) : context_.texts().exportLibrarySkipped(1);
    } else {
      // The save dialog asked before it let the user pick an existing file.
      co_await writers_.writeFileDirect(item.path, *savePath);
      message = context_.texts().exportLibraryDone(1);
    }
  } catch (const std::exception& error) {
    log::debug("MediaExportFlow: the export failed: " + std::string(error.what()));
    message = failed;
  }
  if (context_.hostExists()) say(message);
}

Task<void> MediaExportFlow::exportItems(std::vector<AlbumMediaItem> items) {
  if (items.empty()) co_return;
  std::vector<ExportItem> exportItems;
  exportItems.reserve(items.size());
  for (const auto& item : items) exportItems.push_back(ExportItem::of(item));
  const MediaExportPlan plan = planMediaExport(exportItems);
  // With nothing left to export, the user is told so before any folder is asked for.
  if (plan.items.empty()) {
    say(context_.texts().exportMediaLeftOutMessage(plan.leftOut));
    co_return;
  }
  const MediaExportService& service = context_.exportService;
  auto folder = co_await pickAllowedFolder(
      [&service] { return service.pickDirectory(); }, [](const std::string& path) { return path; },
      context_.texts().exportMediaFailedMessage(), [this](const std::string& path) { release(path); });
  if (!folder) co_return;
  // From here on the folder is held and must be released on each way out: after the export, when
  // the host has gone, and when an exception passes through.
  try {
    if (context_.hostExists()) {
      auto outcome = co_await runWithProgress(exportItems, *folder);
      if (outcome && context_.hostExists()) say(resultMessage(context_.texts(), *outcome));
    }
  } catch (...) {
    release(*folder);
    throw;
  }
  release(*folder);
}

// items is a reference, so the caller's vector must live until this task ends; exportItems awaits
// the task with the vector in its own frame.
Task<std::optional<MediaExportOutcome>> MediaExportFlow::runWithProgress(const std::vector<ExportItem>& items,
                                                                         std::string folder) {
  auto state = std::make_shared<ExportProgressState>();
  // Counts only what the plan keeps: if it keeps 8 of 10 items, the dialog starts at 0 of 8.
  state->progress.total = static_cast<int>(planMediaExport(items).items.size());
  NavigatorKey key = context_.key;
  Navigator* navigator = key.navigator();
  bool finished = false;
  const Route* shown = nullptr;
  LifeToken host = context_.host;
  // An export that ends within kProgressDelay shows no dialog. The callback refers to finished and
  // shown in this coroutine's frame, so the timer has to be cancelled before the frame goes; end()
  // does that on both ways out.
  Timer timer = context_.timers.once(kProgressDelay, [&finished, &shown, state, key, navigator, host] {
    if (finished || !host.alive() || key.navigator() != navigator || navigator == nullptr) return;
    RouteConfig config;
    config.name = "export-progress";
    config.kind = RouteKind::dialog;
    config.dismissible = false;
    config.build = [key, state](Route& route) { return buildProgressDialog(route, key, state); };
    // The route's result is not awaited: the export removes the route itself.
    (void)navigator->push(std::move(config));
    // The route just pushed is on top, so this remembers which one end() has to remove.
    shown = navigator->top();
  });
  auto end = [&] {
    finished = true;
    timer.cancel();
    // shown is a bare pointer, so it is dereferenced only after the navigator confirms it still
    // holds that route. The route's will-pop handler answers false, hence removeRoute instead of
    // an ordinary close.
    if (shown != nullptr && key.navigator() == navigator && navigator->contains(shown)) {
      navigator->removeRoute(*shown);
    }
  };
  MediaExportOutcome outcome;
  try {
    outcome = co_await writers_.exportFiles(
        items, std::move(folder), [state] { return state->cancelled; },
        [state](const LibraryExportProgress& p) {
          // The state is updated even while no dialog exists. One that appears late reads the
          // current numbers in its constructor, and later ones reach it through the signal.
          state->progress = p;
          state->changed.emit();
        });
  } catch (...) {
    end();
    throw;
  }
  end();
  co_return outcome;
}

// Gives the general failure text only when files failed and none was exported or skipped. So 0
// exported, 0 skipped, 3 failed gives that single text, while 2 exported and 1 failed gives the
// separate counts. Items left out by the plan are added in both cases.
std::string MediaExportFlow::resultMessage(const AppLocalizations& texts, const MediaExportOutcome& outcome) {
  const auto& p = outcome.progress;
  std::vector<std::string> parts;
  if (p.failed == 0 || p.exported != 0 || p.skipped != 0) {
    parts = {texts.exportLibraryDone(p.exported), texts.exportLibrarySkipped(p.skipped),
             texts.exportLibraryFailed(p.failed)};
  } else {
    parts = {texts.exportMediaFailedMessage()};
  }
  if (outcome.leftOut > 0) parts.push_back(texts.exportMediaLeftOutMessage(outcome.leftOut));
  std::string joined;
  for (const auto& part : parts) {
    // Empty parts are passed over so that no separator stands without text beside it.
    if (part.empty()) continue;
    if (!joined.empty()) joined += " · ";
    joined += part;
  }
  return joined;
}

}  // namespace lumarex::ui

/*
 * Turns the two signals of the open service into navigation. A handed-over file goes through a
 * coroutine in `tasks_` that checks it on the io worker before its viewer is pushed, while an
 * activation is handled at once. Both paths recognise a viewer by its route name, so a viewer
 * route must carry `kRouteName`.
 */
#include "ui/screens/external/external_media_open_host.hpp"

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "ui/screens/external/external_media_viewer_view.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

bool isExternalViewer(const Route& route) {
  return route.name() == std::optional<std::string>(ExternalMediaViewerView::kRouteName);
}

}  // namespace

ExternalMediaOpenHost::ExternalMediaOpenHost(Gtk::Widget& child, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)) {
  set_name("ExternalMediaOpenHost");
  pack_start(child, true, true);
  child.show();
  opened_ = options_.service.opened().connect(
      [this](const ExternalMediaOpen& open) { tasks_.start(onOpened(open), "Opening a file from outside failed"); });
  activated_ = options_.service.activated().connect([this] { onActivated(); });
}

// The handlers capture `this`, so both connections end before the members they use are destroyed.
ExternalMediaOpenHost::~ExternalMediaOpenHost() {
  opened_.disconnect();
  activated_.disconnect();
}

// Takes the file by value: the signal's reference need not last until the coroutine resumes.
Task<void> ExternalMediaOpenHost::onOpened(ExternalMediaOpen open) {
  // A file handed over before the screens exist is not shown.
  if (options_.key.navigator() == nullptr) co_return;
  std::optional<ExternalMediaOpen> onDisk = co_await onWorker(Lane::io, [open] { return open.onDisk(); });
  if (!onDisk) co_return;
  // Asked for again, since the navigator may have gone while the worker looked at the file.
  Navigator* navigator = options_.key.navigator();
  if (navigator == nullptr) co_return;
  // A viewer of an earlier file goes; whatever is below it stays.
  spawn(navigator->pushAndRemoveUntil(options_.viewerRoute(*onDisk),
                                      [](const Route& route) { return !isExternalViewer(route); }),
        "The viewer of an opened file failed");
}

void ExternalMediaOpenHost::onActivated() {
  Navigator* navigator = options_.key.navigator();
  // If something lies below the viewer, the user can go back to it, so nothing is replaced.
  if (navigator == nullptr || navigator->canPop()) return;
  const Route* only = navigator->top();
  if (only == nullptr || !isExternalViewer(*only)) return;
  const std::string start = options_.startRoute ? options_.startRoute() : std::string("/");
  // The predicate accepts no route, so the viewer is removed as well and the start page stands
  // alone. An empty start name falls back to "/".
  spawn(navigator->pushNamedAndRemoveUntil(start.empty() ? "/" : start, [](const Route&) { return false; }),
        "Leaving the lone viewer failed");
}

}  // namespace lumarex::ui

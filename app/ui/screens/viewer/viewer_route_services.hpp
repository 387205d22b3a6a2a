#pragma once

#include "core/generation.hpp"
#include "startup/app_services.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/screens/book/photo_book_view.hpp"
#include "ui/toolkit/ui_services.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

class LocaleScope;

// The thumbnail cache and the decoded pictures, as every image view takes
// them.
LocalImageViewServices localImageViewServices(AppServices& services, UiServices& ui);

// The context of the per-item actions for a screen on the app's navigator;
// `host` is alive while the screen is (the viewer and the book put their
// own in its place).
MediaActionContext mediaActionContext(AppServices& services, UiServices& ui, LifeToken host = {});

// What a viewer on the app's navigator uses: the app's settings, timers,
// images, holds, view counts, actions, video pages and app lock; a lone
// viewer is replaced by the start route of the sign-in state and settings
// at the moment it closes. `scope` is the navigator root's locale scope and
// outlives the viewer.
MediaViewerContentServices mediaViewerServices(AppServices& services, UiServices& ui, LocaleScope& scope);

// What a photo book on the app's navigator uses. Its `openViewer` pushes a
// viewer route (createMediaViewerRoute over mediaViewerServices) that grows
// out of the page the book shows the item on, and answers the viewer's
// result; `close` is filled by createPhotoBookRoute.
PhotoBookServices photoBookServices(AppServices& services, UiServices& ui, LocaleScope& scope);

}  // namespace lumarex::ui

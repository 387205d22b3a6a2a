#include "ui/features/viewer/video_gl_area.hpp"

#include <epoxy/gl.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

#include "core/main_context.hpp"
#include "ui/toolkit/frame_show_time.hpp"

#ifdef GDK_WINDOWING_X11
#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#endif
#include <epoxy/egl.h>

namespace lumarex::ui {
namespace {

// libmpv hands a frame over about 50 ms before it is due; a frame that says
// it is due later (a paused one's time stands still) waits no longer.
constexpr std::chrono::milliseconds kLongestLead{100};

// libmpv finds GL functions through the window system GDK made the context
// with: GLX on X11, EGL elsewhere.
void* glProcAddress(void*, const char* name) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }
#endif
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

std::string glErrorText(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      return "invalid enum";
    case GL_INVALID_VALUE:
      return "invalid value";
    case GL_INVALID_OPERATION:
      return "invalid operation";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "invalid framebuffer operation";
    case GL_OUT_OF_MEMORY:
      return "out of memory";
    default:
      return "error " + std::to_string(error);
  }
}

}  // namespace

VideoGlArea::VideoGlArea(VideoGlAreaCallbacks callbacks) : callbacks_(std::move(callbacks)) {
  set_name("album-video-gl-area");
  // Frames are drawn when libmpv hands them over or the picture moves.
  set_auto_render(false);
  set_has_alpha(false);
}

VideoGlArea::~VideoGlArea() {
  life_.revoke();
  detach();
}

void VideoGlArea::on_realize() {
  Gtk::GLArea::on_realize();
  // The area takes no input: its own input window lets it through to the
  // widgets below.
  if (GdkWindow* parent = gtk_widget_get_parent_window(GTK_WIDGET(gobj()))) {
    for (GList* child = gdk_window_peek_children(parent); child != nullptr; child = child->next) {
      auto* window = static_cast<GdkWindow*>(child->data);
      gpointer owner = nullptr;
      gdk_window_get_user_data(window, &owner);
      if (owner == gobj()) gdk_window_set_pass_through(window, TRUE);
    }
  }
  if (has_error() || !get_context()) {
    std::string why = "no GL context";
    try {
      throw_if_error();
    } catch (const Glib::Error& error) {
      why = "no GL context: " + std::string(error.what());
    }
    fail(why);
    return;
  }
  make_current();
  // The frame is stretched onto the page with a framebuffer blit.
  if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object")) {
    fail("the GL context cannot blit framebuffers");
    return;
  }
  ready_ = true;
  if (callbacks_.onReady) callbacks_.onReady();
}

void VideoGlArea::on_unrealize() {
  const bool wasAttached = attached();
  detach();
  ready_ = false;
  Gtk::GLArea::on_unrealize();
  if (wasAttached && !failed_ && callbacks_.onLost) callbacks_.onLost();
}

bool VideoGlArea::attach(MpvPlayer& player) {
  if (!ready_ || failed_) return false;
  detach();
  make_current();
  try {
    renderer_ = player.makeGlRenderer(&glProcAddress, nullptr);
  } catch (const MediaPlayerError& error) {
    fail(error.what());
    return false;
  }
  // Wakes this loop from libmpv's thread, once per frame handed over.
  auto context = std::make_shared<glib::MainContext>(currentContextRef());
  renderer_->onUpdate([context, token = life_.token(), posted = renderPosted_, this] {
    if (posted->exchange(true)) return;
    postTo(context->get(), [token, posted, this] {
      posted->store(false);
      if (token) frameHandedOver();
    });
  });
  queue_render();
  return true;
}

void VideoGlArea::frameHandedOver() {
  if (!renderer_ || failed_) return;
  // libmpv's own work for this thread runs in this call too.
  renderer_->frameDue();
  const auto dueIn = renderer_->waitingFrameDueIn();
  if (!dueIn) return;
  waitingDue_ = std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(*dueIn, kLongestLead);
  if (callbacks_.onFrame) callbacks_.onFrame();
  if (!renderer_) return;
  if (dueIn->count() == 0 || waitingFrameDue()) {
    queue_render();
  } else {
    followFrameClock(true);
  }
}

bool VideoGlArea::waitingFrameDue() {
  return waitingDue_ && *waitingDue_ <= frameShowTime(GTK_WIDGET(gobj()));
}

void VideoGlArea::followFrameClock(bool on) {
  if (on == (tickId_ != 0)) return;
  if (!on) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), std::exchange(tickId_, 0));
    return;
  }
  // Each tick asks whether the waiting frame is due in the frame it paints;
  // the first that says so draws it.
  tickId_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<VideoGlArea*>(data);
        if (self->renderer_ && self->waitingDue_ && !self->waitingFrameDue()) return G_SOURCE_CONTINUE;
        self->tickId_ = 0;
        if (self->renderer_ && self->waitingDue_) self->queue_render();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void VideoGlArea::detach() {
  followFrameClock(false);
  waitingDue_.reset();
  if (!renderer_ && framebuffer_ == 0) return;
  // libmpv's GL objects and ours belong to this area's context.
  if (get_realized()) make_current();
  renderer_.reset();
  freeTargets();
  lastPicture_.reset();
}

void VideoGlArea::setVideoSize(VideoFrameSize size) {
  if (size == videoSize_) return;
  videoSize_ = size;
  queue_render();
}

void VideoGlArea::freeTargets() {
  if (framebuffer_ != 0 && get_realized()) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
  }
  framebuffer_ = 0;
  texture_ = 0;
  targetSize_ = {};
  targetDrawn_ = false;
}

bool VideoGlArea::ensureTarget(VideoFrameSize size) {
  if (framebuffer_ != 0 && size == targetSize_) return true;
  freeTargets();
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  targetSize_ = size;
  return complete;
}

bool VideoGlArea::on_render(const Glib::RefPtr<Gdk::GLContext>&) {
  // Errors left by others are not this frame's.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The area binds its own framebuffer before it asks for a frame.
  GLint areaFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &areaFramebuffer);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!renderer_ || failed_) return true;
  // libmpv's own work for this thread runs in this call too.
  renderer_->frameDue();
  const int scale = get_scale_factor();
  const int areaHeight = get_allocated_height() * scale;
  const ViewerRect picture = callbacks_.picture ? callbacks_.picture() : ViewerRect{};
  const VideoFrameSize target{static_cast<int>(std::lround(picture.width * scale)),
                              static_cast<int>(std::lround(picture.height * scale))};
  // Before the video's size is known, at the picture's.
  const VideoFrameSize size = videoSize_.empty() ? target : frameSizeFor(target, videoSize_);
  if (picture.empty() || size.empty()) return true;
  if (!ensureTarget(size)) {
    fail("the frame's framebuffer is incomplete");
    return true;
  }
  // libmpv draws a frame handed over once it is due, and whatever it shows
  // into a new framebuffer; any other repaint shows the last one again.
  if (waitingFrameDue() || !targetDrawn_) {
    if (!renderer_->render(static_cast<int>(framebuffer_), size.width, size.height, false)) {
      fail("libmpv could not draw a frame");
      return true;
    }
    targetDrawn_ = true;
    waitingDue_.reset();
    ++framesDrawn_;
  } else if (waitingDue_) {
    followFrameClock(true);
  }
  // libmpv leaves the frame's top row at row 0: the blit turns it over onto
  // the area, whose row 0 is at the bottom.
  const auto x0 = static_cast<GLint>(std::lround(picture.left * scale));
  const auto x1 = static_cast<GLint>(std::lround(picture.right() * scale));
  const auto top = static_cast<GLint>(areaHeight - std::lround(picture.top * scale));
  const auto bottom = static_cast<GLint>(areaHeight - std::lround(picture.bottom() * scale));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(areaFramebuffer));
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, size.width, size.height, x0, top, x1, bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(areaFramebuffer));
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    fail("drawing a frame: " + glErrorText(error));
    return true;
  }
  lastPicture_ = picture;
  return true;
}

void VideoGlArea::fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  ready_ = false;
  detach();
  if (callbacks_.onFailed) callbacks_.onFailed(why);
}

}  // namespace lumarex::ui

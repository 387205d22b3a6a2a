// The UI library's translation units are added here as the screens land.
namespace lumarex::ui {
int uiLibraryAnchor() {
  return 0;
}
}  // namespace lumarex::ui

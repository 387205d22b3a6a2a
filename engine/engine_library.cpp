// The embedding layer's translation units are added here as they land.
namespace lumarex::engine {
int engineLibraryAnchor() { return 0; }
}  // namespace lumarex::engine

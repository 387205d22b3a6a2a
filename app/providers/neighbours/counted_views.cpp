#include "providers/neighbours/counted_views.hpp"

#include "core/async.hpp"
#include "repositories/media_view_count_repository.hpp"

namespace lumarex {

void CountedViews::recordView(const std::string& itemId) {
  // Runs to its end on its own: a view that was shown stays counted when the
  // viewer closes at once; the store outlives every viewer.
  spawn(counts_.recordView(itemId), "View not counted");
}

}  // namespace lumarex

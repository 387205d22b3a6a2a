#pragma once

#include <sigc++/sigc++.h>

namespace lumarex {

// Base of the long-lived state holders that screens observe. One operation
// notifies once: wrap a bulk change in a batch and every notify inside it,
// nested batches included, folds into one notification at its end.
class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  sigc::signal<void()>& signal_changed() { return changed_; }

  class [[nodiscard]] Batch {
   public:
    explicit Batch(ChangeNotifier& owner) : owner_(&owner) { ++owner_->batchDepth_; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() {
      if (--owner_->batchDepth_ == 0 && owner_->pending_) {
        owner_->pending_ = false;
        owner_->changed_.emit();
      }
    }

   private:
    ChangeNotifier* owner_;
  };

  Batch batch() { return Batch(*this); }

 protected:
  void notifyListeners() {
    if (batchDepth_ > 0) {
      pending_ = true;
      return;
    }
    changed_.emit();
  }

 private:
  sigc::signal<void()> changed_;
  int batchDepth_ = 0;
  bool pending_ = false;
};

}  // namespace lumarex

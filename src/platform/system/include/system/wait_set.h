#pragma once

// One descriptor that is readable while any of the descriptors added to it is (an epoll set),
// so that a caller waits on one descriptor, once registered, while the set's members change.

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

class WaitSet {
  public:
    static Result<WaitSet> make();

    int descriptor() const { return set_.get(); }
    // Watches `fd` for input, a hang-up or an error until it is removed or closed.
    Status add(int fd);
    void remove(int fd);

  private:
    explicit WaitSet(Descriptor set) : set_(std::move(set)) {}
    Descriptor set_;
};

} // namespace tirelo

#pragma once
// A disk that is full for this process: no file may grow past `bytes` while it lives (writes that
// would fail as on a full file system, with EFBIG instead of ENOSPC). Files already larger stay
// readable and writable within their size, as on a real full disk.
#include <sys/resource.h>

#include <csignal>

namespace ts::test {

class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of killing the process
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk() { lift(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool ok() const { return ok_; }
    void lift() {
        if (!ok_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        ok_ = false;
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace ts::test

// Root's power over permission bits and ownership laid down by the calling
// thread for the object's life, so that a test of a file or folder this user
// may not write, may not give away or may not mark set-user-ID means the same
// when the tests run as root (as they do in CI containers) as for anyone
// else.  For other users nothing changes.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PlainUserPermissions {
public:
    PlainUserPermissions() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        // Capabilities belong to the thread: the raw calls touch this one only.
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int cap :
             {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_CHOWN, CAP_FOWNER, CAP_FSETID})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
        active_ = dropped_;
    }
    ~PlainUserPermissions() {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PlainUserPermissions(const PlainUserPermissions&) = delete;
    PlainUserPermissions& operator=(const PlainUserPermissions&) = delete;

    // False when permission bits do not bind this thread (root whose
    // capabilities could not be lowered): a test must then skip.
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
    bool active_ = false;
};

// The reason a test gives when it skips because active() is false.
inline constexpr const char* kPermissionsDoNotBind =
    "root without the means to lower its file capabilities: permission bits do not bind";

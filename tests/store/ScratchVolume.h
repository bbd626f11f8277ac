// A small file system of its own for the tests that need a disk that really
// fills up or really refuses writes: a tmpfs mounted on a private folder.
// Mounting needs root; without it the volume is not mounted and the test
// skips. The volume is unmounted when the object dies, whatever the test did.
#pragma once

#include "tests/support/TestSupport.h"

#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace kavro::test {

class ScratchVolume {
public:
    explicit ScratchVolume(const std::string& size)
    {
        if (::geteuid() != 0)
            return;
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + size + ",mode=0700").c_str()) == 0;
    }
    ~ScratchVolume()
    {
        if (mounted_)
            ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Every write on the volume fails from now on, as on a read-only disk.
    bool makeReadOnly()
    {
        return mounted_ &&
               ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

} // namespace kavro::test

// Skips the test, saying why, when the volume could not be mounted.
#define NEED_SCRATCH_VOLUME(volume)                                                                    \
    if (!(volume).mounted())                                                                           \
    GTEST_SKIP() << "mounting a small file system needs root"

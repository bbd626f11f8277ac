// A disk that fails on demand, for the engine's fault-injection tests: every
// part file the engine opens while a ScopedFaultyDisk lives counts the bytes
// it moves against a shared budget and can refuse to grow. The parts share
// the faults with the scope, so a container that outlives the scope (closed
// by a fixture afterwards) still writes through a live disk, with whatever
// faults were last set.
#pragma once

#include "store/PartFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace kavro::test {

struct DiskFaults {
    int64_t writeBudget = -1;  // bytes that may still be written; -1: no limit
    int64_t readBudget = -1;
    int writeCalls = -1;        // write calls that may still succeed; -1: no limit
    // Bytes of the first refused write that still reach the disk: a killed
    // process's write of several pages can stop after any whole page.
    int64_t cutWriteAfter = 0;
    bool refuseGrowth = false;  // lengthening a part file fails like a full disk
    // Reads of the disk that touch bytes [badFrom, badTo) of a part file
    // fail with EIO, the next badReads of them (-1: every one, a bad
    // sector); refusedReads counts those that failed.
    int64_t badFrom = 0, badTo = 0;
    int badReads = 0;
    // Only a part file whose name ends so has the bad bytes ("": every one),
    // as a bad sector lies in one file, not at one offset of each.
    std::string badFile;
    int refusedReads = 0;
    int writes = 0;             // write calls seen
    int reads = 0;              // read calls seen
};

class FaultyPart : public TSFSDiskFile {
public:
    FaultyPart(const std::string& name, bool readOnly, bool exclusive, std::shared_ptr<DiskFaults> faults)
        : TSFSDiskFile(name, readOnly, exclusive), shared_(std::move(faults)), faults_(*shared_), name_(name)
    {
    }
    int64_t Write(const void* buffer, int64_t count) override
    {
        ++faults_.writes;
        if (faults_.writeCalls == 0) {
            const int64_t part = std::min(faults_.cutWriteAfter, count);
            faults_.cutWriteAfter = 0;
            return part > 0 ? TSFSDiskFile::Write(buffer, part) : 0;
        }
        if (faults_.writeCalls > 0)
            --faults_.writeCalls;
        return TSFSDiskFile::Write(buffer, take(faults_.writeBudget, count));
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        ++faults_.reads;
        return TSFSDiskFile::Read(buffer, take(faults_.readBudget, count));
    }

protected:
    ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override
    {
        if (faults_.badReads != 0 && offset < faults_.badTo && offset + off_t(count) > faults_.badFrom
            && name_.ends_with(faults_.badFile)) {
            if (faults_.badReads > 0)
                --faults_.badReads;
            ++faults_.refusedReads;
            errno = EIO;
            return -1;
        }
        return TSFSDiskFile::ReadAt(fd, buffer, count, offset);
    }

public:
    void SetSize(int64_t newSize) override
    {
        if (faults_.refuseGrowth && newSize > GetSize())
            throw EFileError("No space left on device");
        TSFSDiskFile::SetSize(newSize);
    }

private:
    static int64_t take(int64_t& budget, int64_t count)
    {
        if (budget < 0)
            return count;
        const int64_t n = std::min(budget, count);
        budget -= n;
        return n;
    }
    std::shared_ptr<DiskFaults> shared_;
    DiskFaults& faults_;
    std::string name_;
};

class ScopedFaultyDisk {
    // Declared first: `faults` refers into it.
    std::shared_ptr<DiskFaults> shared_ = std::make_shared<DiskFaults>();

public:
    ScopedFaultyDisk()
    {
        previous_ = SetSFSPartFactory([shared = shared_](const std::string& n, bool ro, bool ex, bool mem) {
            return mem ? DefaultSFSPart(n, ro, ex, mem)
                       : std::unique_ptr<TSFSAbstractFile>(new FaultyPart(n, ro, ex, shared));
        });
    }
    ~ScopedFaultyDisk() { SetSFSPartFactory(std::move(previous_)); }
    ScopedFaultyDisk(const ScopedFaultyDisk&) = delete;
    ScopedFaultyDisk& operator=(const ScopedFaultyDisk&) = delete;

    void heal() { faults = DiskFaults{}; }

    DiskFaults& faults = *shared_;

private:
    TSFSPartFactory previous_;
};

} // namespace kavro::test

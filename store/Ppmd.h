// The PPMd (variant G) coder behind the three ppm compression levels.
//
// PPMd predicts each byte from the longest context seen before (binary
// contexts, secondary escape estimation, a sub-allocator of 12-byte units
// over one fixed block of model memory) and codes it with a carry-less
// range coder. A stream has no length field: it ends in an escape that no
// context predicts, followed by four flush bytes. The model restarts from
// scratch whenever its memory runs out, at the same byte as in every other
// coder of the variant with that memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kavro {

namespace ppmd {
// Limits of the model parameters this program accepts from a block header.
constexpr int kMinOrder = 2;
constexpr int kMaxOrder = 16;
constexpr uint32_t kMaxMemoryMB = 50;
constexpr uint32_t kUnitSize = 12;  // bytes per allocation unit of the model

// One coded interval, for looking inside the coder (tests only).
struct Event {
    int order;       // order of the context that coded it
    bool binary;     // a one-symbol context (total 2^14)
    bool masked;     // a context visited after an escape
    bool escape;     // an escape rather than a symbol
    uint32_t low, high, total;
};
using EventSink = std::function<void(const Event&)>;
} // namespace ppmd

class TPpmdCoder {
public:
    TPpmdCoder();
    ~TPpmdCoder();
    TPpmdCoder(const TPpmdCoder&) = delete;
    TPpmdCoder& operator=(const TPpmdCoder&) = delete;

    // Makes the model memory `bytes` large (the coder holds twice that, so
    // that its own bookkeeping never runs out before the model's). The block
    // is kept from one call to the next and replaced only when another size
    // is asked for. False when the memory cannot be had (the coder then
    // holds none).
    bool Reserve(uint32_t bytes);
    void Release();

    // Codes `size` bytes with a fresh model of `maxOrder` over the reserved
    // memory, then the end marker and the flush. Writes at most `capacity`
    // bytes to `out`; false when the stream would not fit.
    bool Encode(const uint8_t* data, size_t size, int maxOrder, uint8_t* out, size_t capacity,
                size_t& written);

    // Decodes one stream into at most `capacity` bytes. True only when the end
    // marker was reached, every input byte was used and no more than
    // `capacity` bytes came out; `produced` is the count in every case.
    bool Decode(const uint8_t* data, size_t size, int maxOrder, uint8_t* out, size_t capacity,
                size_t& produced);

    // Receives every coded interval of the following calls (tests only).
    void SetEventSink(ppmd::EventSink sink);

private:
    struct Model;
    std::unique_ptr<Model> model_;
};

} // namespace kavro

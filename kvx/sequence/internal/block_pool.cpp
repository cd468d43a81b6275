/*
 * Recycles blocks by exact size, newest first, and counts those taken but not returned, so that
 * room for every return is reserved while taking, where a failed allocation may still throw.
 */
#include <kvx/sequence/internal/block_pool.h>

#include <cassert>

namespace kvx {

BlockPool::Block BlockPool::Take(std::size_t size) {
    for (std::size_t i = held_.size(); i-- > 0;) {
        if (held_[i].size != size) continue;
        Block block = std::move(held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        bytes_ -= size;
        ++out_;
        return block;
    }
    // Reserved before out_ counts the new block, so a throw here or below changes no count; 2 held
    // and 3 out need room for 6.
    held_.reserve(held_.size() + out_ + 1);
    Block block{std::unique_ptr<char[]>(new char[size]), size, 0};  // not value-initialised
    ++out_;
    return block;
}

void BlockPool::Give(Block block) noexcept {
    assert(out_ > 0 && held_.size() < held_.capacity());
    --out_;
    if (block.bytes == nullptr || bytes_ + block.size > LIMIT) return;
    bytes_ += block.size;
    held_.push_back(std::move(block));
}

void BlockPool::Release() noexcept {
    held_.clear();
    bytes_ = 0;
    // The list itself goes too when no block is out to come back.
    if (out_ == 0) std::vector<Block>().swap(held_);
}

BlockPool& BlockPool::OfThisThread() {
    thread_local BlockPool pool;
    return pool;
}

}  // namespace kvx

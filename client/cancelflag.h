#pragma once

#include <atomic>
#include <memory>

namespace quorvel
{

// Ends blocking exchanges from another thread: the window that started them
// raises it when it closes, and every exchange that watches it gives up
// within a fraction of a second. Copies share one flag; a flag made by the
// default constructor is never raised.
class CancelFlag
{
public:
    CancelFlag() = default;
    static CancelFlag create()
    {
        CancelFlag flag;
        flag.m_raised = std::make_shared<std::atomic<bool>>(false);
        return flag;
    }

    void cancel() const
    {
        if (m_raised)
            m_raised->store(true);
    }
    bool cancelled() const { return m_raised && m_raised->load(); }
    // False for a flag made by the default constructor.
    bool raisable() const { return bool(m_raised); }
    // Lowers the flag again, for every copy: a round run once more.
    void reset() const
    {
        if (m_raised)
            m_raised->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_raised;
};

} // namespace quorvel

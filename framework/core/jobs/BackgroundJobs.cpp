#include "framework/core/jobs/BackgroundJobs.h"

#include <atomic>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace BackgroundJobs
{
namespace
{
struct Job
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>> (false);
};

/** Every job's thread, joined once it has ended: a thread is never detached, so none runs code
    of the bundle after waitForAll has returned. */
class Registry
{
public:
    ~Registry() { stopAll(); }

    bool start (const char* name, std::function<void()> work, std::function<void()> failed)
    {
        joinEnded();

        Job job;
        auto ended = job.ended;
        try
        {
            job.thread = std::thread ([name, ended, work = std::move (work), failed = std::move (failed)]() mutable {
                ::pthread_setname_np (::pthread_self(), name);
                // Nothing a job throws leaves its thread: that would end the whole process, the
                // host's mix with it.
                try
                {
                    work();
                }
                catch (...)
                {
                    try
                    {
                        if (failed != nullptr)
                            failed();
                    }
                    catch (...)
                    {
                    }
                }
                // What the job held goes here, not on the thread that joins.
                work = nullptr;
                failed = nullptr;
                ended->store (true);
            });
        }
        catch (...)
        {
            return false; // no thread, or no memory for one
        }

        const std::lock_guard<std::mutex> guard (lock);
        jobs.push_back (std::move (job));
        return true;
    }

    int numRunning()
    {
        const std::lock_guard<std::mutex> guard (lock);
        int running = 0;
        for (const auto& job : jobs)
            running += job.ended->load() ? 0 : 1;
        return running;
    }

    void waitForAll()
    {
        for (;;)
        {
            std::list<Job> taken;
            {
                const std::lock_guard<std::mutex> guard (lock);
                taken.swap (jobs);
            }
            if (taken.empty())
                return;
            for (auto& job : taken)
                job.thread.join();
        }
    }

    void stopAll()
    {
        stopping = true;
        waitForAll();
        stopping = false;
    }

    std::atomic<bool> stopping { false };

private:
    void joinEnded()
    {
        std::list<Job> ended;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto it = jobs.begin(); it != jobs.end();)
            {
                const auto next = std::next (it);
                if (it->ended->load())
                    ended.splice (ended.end(), jobs, it);
                it = next;
            }
        }
        for (auto& job : ended)
            job.thread.join();
    }

    std::mutex lock;
    std::list<Job> jobs;
};

Registry& registry()
{
    static Registry jobs;
    return jobs;
}
} // namespace

bool start (const char* name, std::function<void()> job, std::function<void()> failed)
{
    return registry().start (name, std::move (job), std::move (failed));
}

int numRunning() { return registry().numRunning(); }

void waitForAll() { registry().waitForAll(); }

void stopAll() { registry().stopAll(); }

bool stopRequested() noexcept { return registry().stopping.load(); }
} // namespace BackgroundJobs

// The event loop.  Waiting is done with poll, or with select once poll has
// rejected a descriptor.  Signal handlers only mark tokens; the tokens'
// procedures run at the next turn, ahead of queued file and timer events.

#include "debugger/base/io/event-loop.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/select.h>
#include <sys/time.h>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

void (*event_loop_interrupted_hook)(void);
int (*event_loop_signal_pending_hook)(void);
void (*event_loop_error_hook)(void);

namespace {

// Interest bits of a handler in select mode.
enum { SEL_READ = 2, SEL_WRITE = 4, SEL_EXCEPTION = 8 };

typedef void(event_handler_func)(int);

struct kiv_event {
  event_handler_func *proc;
  int fd;
};

struct file_handler {
  int fd;
  int mask;
  int ready_mask; // non-zero: an event for it is already queued
  handler_func *proc;
  void *client_data;
  int error;
  file_handler *next;
};

struct timer {
  struct timeval when;
  int id;
  timer_handler_func *proc;
  void *client_data;
  timer *next;
};

std::vector<kiv_event> event_queue; // first in, first out
file_handler *handler_list;         // newest first
bool poll_mode = true;
std::vector<struct pollfd> poll_fds;
fd_set check_masks[3], ready_masks[3];
int num_fds; // highest selected descriptor + 1

bool timeout_valid;
int poll_timeout_ms;
struct timeval select_timeout;

timer *timer_list;
int timer_count;

} // namespace

struct async_signal_handler {
  volatile sig_atomic_t ready;
  async_signal_handler *next;
  sig_handler_func *proc;
  void *client_data;
};

static async_signal_handler *sighandler_first, *sighandler_last;
static volatile sig_atomic_t async_handler_ready;

static void queue_event(event_handler_func *proc, int fd)
{
  event_queue.push_back(kiv_event{proc, fd});
}

static file_handler *find_handler(int fd)
{
  for (file_handler *h = handler_list; h != nullptr; h = h->next)
    if (h->fd == fd)
      return h;
  return nullptr;
}

int event_loop_uses_select(void)
{
  return !poll_mode;
}

// Sets or clears FD's bit in each select interest mask according to MASK.
static void select_set_masks(int fd, int mask)
{
  const int bits[3] = {SEL_READ, SEL_WRITE, SEL_EXCEPTION};
  for (int i = 0; i < 3; i++)
    if (mask & bits[i])
      FD_SET(fd, &check_masks[i]);
    else
      FD_CLR(fd, &check_masks[i]);
  if (mask != 0 && fd >= num_fds)
    num_fds = fd + 1;
}

static void refuse_beyond_select_limit(int fd)
{
  if (fd >= FD_SETSIZE)
    error("Descriptor %d is beyond the limit of select (%d).", fd, (int)FD_SETSIZE);
}

// Leaves poll for select for good, carrying the descriptors registered so
// far over into the select masks.
static void switch_to_select(int new_fd)
{
  refuse_beyond_select_limit(new_fd);
  for (file_handler *h = handler_list; h != nullptr; h = h->next)
    refuse_beyond_select_limit(h->fd);
  poll_mode = false;
  poll_fds.clear();
  for (int i = 0; i < 3; i++)
    FD_ZERO(&check_masks[i]);
  num_fds = 0;
  for (file_handler *h = handler_list; h != nullptr; h = h->next) {
    h->mask = SEL_READ | SEL_EXCEPTION;
    select_set_masks(h->fd, h->mask);
  }
}

void add_file_handler(int fd, handler_func *proc, void *client_data)
{
  if (fd < 0)
    error("Invalid descriptor %d.", fd);
  if (poll_mode) {
    struct pollfd probe = {fd, POLLIN, 0};
    if (poll(&probe, 1, 0) == 1 && (probe.revents & POLLNVAL))
      switch_to_select(fd);
  }
  if (!poll_mode)
    refuse_beyond_select_limit(fd);

  int mask = poll_mode ? POLLIN : SEL_READ | SEL_EXCEPTION;
  file_handler *h = find_handler(fd);
  if (h == nullptr) {
    h = new file_handler{fd, 0, 0, nullptr, nullptr, 0, handler_list};
    handler_list = h;
    if (poll_mode)
      poll_fds.push_back(pollfd{fd, (short)mask, 0});
  }
  h->mask = mask;
  h->proc = proc;
  h->client_data = client_data;
  if (!poll_mode)
    select_set_masks(fd, mask);
}

void delete_file_handler(int fd)
{
  file_handler *h = find_handler(fd);
  if (h == nullptr)
    return;
  if (poll_mode) {
    for (size_t i = 0; i < poll_fds.size(); i++)
      if (poll_fds[i].fd == fd) {
        poll_fds.erase(poll_fds.begin() + i);
        break;
      }
  } else {
    select_set_masks(fd, 0);
    if (fd + 1 == num_fds) {
      num_fds = 0;
      for (int i = fd - 1; i >= 0 && num_fds == 0; i--)
        if (FD_ISSET(i, &check_masks[0]) || FD_ISSET(i, &check_masks[1]) ||
            FD_ISSET(i, &check_masks[2]))
          num_fds = i + 1;
    }
  }
  h->mask = 0;
  file_handler **p = &handler_list;
  while (*p != h)
    p = &(*p)->next;
  *p = h->next;
  delete h;
}

// The file event of descriptor FD.
static void handle_file_event(int fd)
{
  file_handler *h = find_handler(fd);
  if (h == nullptr)
    return;
  int events;
  if (poll_mode) {
    // A hang-up of a descriptor read for input (a closed pipe, a closed
    // terminal) is the end of that input: the handler reads what is
    // left and then sees the end itself, so no input is lost.
    if ((h->ready_mask & POLLHUP) && (h->mask & POLLIN))
      h->ready_mask = (h->ready_mask & ~POLLHUP) | POLLIN;
    const int error_bits = POLLHUP | POLLERR | POLLNVAL;
    events = h->ready_mask & (h->mask | error_bits);
    if (h->ready_mask & error_bits) {
      if (h->ready_mask & POLLHUP)
        printf_unfiltered("Hangup detected on fd %d\n", fd);
      if (h->ready_mask & POLLERR)
        printf_unfiltered("Error detected on fd %d\n", fd);
      if (h->ready_mask & POLLNVAL)
        printf_unfiltered("Invalid or non-`poll'able fd %d\n", fd);
      h->error = 1;
    } else
      h->error = 0;
  } else {
    if (h->ready_mask & SEL_EXCEPTION) {
      printf_unfiltered("Exception condition detected on fd %d\n", fd);
      h->error = 1;
    } else
      h->error = 0;
    events = h->ready_mask & h->mask;
  }
  h->ready_mask = 0;
  if (events != 0)
    h->proc(h->error, h->client_data);
}

static void invoke_async_signal_handlers(void)
{
  while (true) {
    async_signal_handler *s = sighandler_first;
    while (s != nullptr && !s->ready)
      s = s->next;
    if (s == nullptr)
      return;
    s->ready = 0;
    s->proc(s->client_data);
  }
}

// Handles one ready event; false when there was none.
static bool process_event(void)
{
  if (async_handler_ready) {
    async_handler_ready = 0;
    invoke_async_signal_handlers();
    return true;
  }
  if (event_queue.empty())
    return false;
  kiv_event ev = event_queue.front();
  event_queue.erase(event_queue.begin());
  ev.proc(ev.fd);
  return true;
}

static struct timeval now(void)
{
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv;
}

static bool later_than(const struct timeval &a, const struct timeval &b)
{
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec > b.tv_usec);
}

// The timer event: runs every timer that is due.
static void handle_timer_event(int)
{
  struct timeval t = now();
  while (timer_list != nullptr && !later_than(timer_list->when, t)) {
    timer *due = timer_list;
    timer_list = due->next;
    timer_handler_func *proc = due->proc;
    void *data = due->client_data;
    delete due;
    proc(data);
  }
  timeout_valid = false;
}

static void poll_timers(void)
{
  if (timer_list == nullptr) {
    timeout_valid = false;
    return;
  }
  struct timeval t = now();
  long sec = timer_list->when.tv_sec - t.tv_sec;
  long usec = timer_list->when.tv_usec - t.tv_usec;
  if (usec < 0) {
    sec--;
    usec += 1000000;
  }
  if (sec < 0)
    sec = usec = 0;
  if (sec == 0 && usec == 0)
    queue_event(handle_timer_event, 0);
  // Milliseconds rounded up, so that a timer due in less than a second is
  // waited for instead of polled for in a busy loop.
  poll_timeout_ms = (int)(sec * 1000 + (usec + 999) / 1000);
  select_timeout.tv_sec = sec;
  select_timeout.tv_usec = usec;
  timeout_valid = true;
}

static void note_poll_results(int count)
{
  for (pollfd &p : poll_fds) {
    if (count <= 0)
      break;
    if (p.revents == 0)
      continue;
    count--;
    file_handler *h = find_handler(p.fd);
    if (h == nullptr)
      continue;
    if (h->ready_mask == 0)
      queue_event(handle_file_event, p.fd);
    h->ready_mask = p.revents;
  }
}

static void note_select_results(int count)
{
  for (file_handler *h = handler_list; h != nullptr && count > 0; h = h->next) {
    int mask = 0;
    if (FD_ISSET(h->fd, &ready_masks[0]))
      mask |= SEL_READ;
    if (FD_ISSET(h->fd, &ready_masks[1]))
      mask |= SEL_WRITE;
    if (FD_ISSET(h->fd, &ready_masks[2]))
      mask |= SEL_EXCEPTION;
    if (mask == 0)
      continue;
    count--;
    if (h->ready_mask == 0)
      queue_event(handle_file_event, h->fd);
    h->ready_mask = mask;
  }
}

static void wait_was_interrupted(void)
{
  if (event_loop_interrupted_hook != nullptr)
    event_loop_interrupted_hook();
}

// The signals whose handlers mark tokens or leave records for the line
// editor.  They are blocked from the last look at the records until the
// wait, which unblocks them atomically (ppoll, pselect): a signal that comes
// just before the wait then interrupts it instead of waiting for the next
// key.
static sigset_t wake_signals(void)
{
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM, SIGALRM, SIGTTIN, SIGTTOU, SIGWINCH})
    sigaddset(&set, sig);
  return set;
}

static bool signal_waiting(void)
{
  return async_handler_ready ||
         (event_loop_signal_pending_hook != nullptr && event_loop_signal_pending_hook());
}

// Blocks the wake-up signals for the duration of one wait.
struct wake_signals_blocked {
  sigset_t old;
  wake_signals_blocked()
  {
    sigset_t set = wake_signals();
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~wake_signals_blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// Waits for input or the first timer; false when nothing can be waited
// for.
static bool wait_for_event(void)
{
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);
  if (handler_list == nullptr)
    return false;
  bool interrupted = false;
  {
    wake_signals_blocked blocked;
    if (signal_waiting())
      interrupted = true;
    else if (poll_mode) {
      struct timespec ts;
      ts.tv_sec = poll_timeout_ms / 1000;
      ts.tv_nsec = (long)(poll_timeout_ms % 1000) * 1000000;
      int n = ppoll(poll_fds.data(), poll_fds.size(), timeout_valid ? &ts : nullptr, &blocked.old);
      if (n < 0) {
        if (errno != EINTR)
          perror_with_name("Poll");
        interrupted = true;
      } else
        note_poll_results(n);
    } else {
      for (int i = 0; i < 3; i++)
        ready_masks[i] = check_masks[i];
      struct timespec ts;
      ts.tv_sec = select_timeout.tv_sec;
      ts.tv_nsec = select_timeout.tv_usec * 1000L;
      int n = pselect(num_fds, &ready_masks[0], &ready_masks[1], &ready_masks[2],
                      timeout_valid ? &ts : nullptr, &blocked.old);
      if (n < 0) {
        int saved = errno;
        for (int i = 0; i < 3; i++)
          FD_ZERO(&ready_masks[i]);
        if (saved != EINTR) {
          errno = saved;
          perror_with_name("Select");
        }
        interrupted = true;
      } else
        note_select_results(n);
    }
  }
  // The handlers of signals delivered as the mask came back have run by
  // now; their records are acted on in normal context.
  if (interrupted)
    wait_was_interrupted();
  return true;
}

bool wait_readable_or_signal(int fd, bool (*pending)(void))
{
  struct pollfd pfd = {fd, POLLIN, 0};
  int r, saved_errno;
  {
    wake_signals_blocked blocked;
    if (pending())
      return false;
    r = ppoll(&pfd, 1, nullptr, &blocked.old);
    saved_errno = errno;
  }
  return !(r < 0 && saved_errno == EINTR);
}

int kiv_do_one_event(void *)
{
  if (process_event())
    return 1;
  poll_timers();
  if (!wait_for_event())
    return -1;
  process_event();
  return 1;
}

async_signal_handler *create_async_signal_handler(sig_handler_func *proc, void *client_data)
{
  async_signal_handler *s = new async_signal_handler{0, nullptr, proc, client_data};
  if (sighandler_last != nullptr)
    sighandler_last->next = s;
  else
    sighandler_first = s;
  sighandler_last = s;
  return s;
}

void mark_async_signal_handler(async_signal_handler *token)
{
  token->ready = 1;
  async_handler_ready = 1;
}

void delete_async_signal_handler(async_signal_handler **token)
{
  async_signal_handler *prev = nullptr;
  for (async_signal_handler *s = sighandler_first; s != nullptr; prev = s, s = s->next)
    if (s == *token) {
      (prev != nullptr ? prev->next : sighandler_first) = s->next;
      if (sighandler_last == s)
        sighandler_last = prev;
      delete s;
      break;
    }
  *token = nullptr;
}

int create_timer(int milliseconds, timer_handler_func *proc, void *client_data)
{
  struct timeval t = now();
  long usec = t.tv_usec + (long)(milliseconds % 1000) * 1000;
  t.tv_sec += milliseconds / 1000 + usec / 1000000;
  t.tv_usec = usec % 1000000;
  timer *tm = new timer{t, ++timer_count, proc, client_data, nullptr};
  timer **p = &timer_list;
  while (*p != nullptr && !later_than((*p)->when, t))
    p = &(*p)->next;
  tm->next = *p;
  *p = tm;
  timeout_valid = false;
  return tm->id;
}

void delete_timer(int id)
{
  for (timer **p = &timer_list; *p != nullptr; p = &(*p)->next)
    if ((*p)->id == id) {
      timer *t = *p;
      *p = t->next;
      delete t;
      timeout_valid = false;
      return;
    }
}

static int do_one_event_cover(void *)
{
  return kiv_do_one_event(nullptr);
}

void start_event_loop(void)
{
  while (true) {
    int result = catch_errors(do_one_event_cover, nullptr, "", RETURN_MASK_ALL);
    if (result < 0)
      break;
    if (result == 0) {
      if (event_loop_error_hook != nullptr)
        event_loop_error_hook();
    }
  }
}

// How a box is made: its init's steps in an order that keeps the box
// whole, and one way of making it, whether alone or from a seat.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sparring/box/box.h"
#include "sparring/box/seats.h"

namespace sparring {
namespace {

size_t placeOf(const std::vector<std::string>& steps, const std::string& name) {
  return static_cast<size_t>(std::find(steps.begin(), steps.end(), name) - steps.begin());
}

/// Each pair must come in this order, for the reason given: reordered,
/// the box would be made with something of sparring's still in it, or
/// with privileges the robot could use.
TEST(InitSteps, ComeInTheOrderThatKeepsTheBoxWhole) {
  struct Case {
    const char* before;
    const char* after;
    const char* why;
  };
  const Case cases[] = {
      {"following sparring", "waiting for its go", "a box whose maker died must end, not wait"},
      {"waiting for its go", "making the view of the files it shares",
       "its groups and id maps come first"},
      {"making the view of the files it shares", "making its own /tmp and /proc",
       "its own are mounted over the shared view"},
      {"making its control group namespace", "giving up its privileges",
       "the namespace needs its privileges"},
      {"making its own /tmp and /proc", "giving up its privileges", "mounts need its privileges"},
      {"bringing up its loopback", "giving up its privileges", "so does its loopback"},
      {"limiting its kernel counts", "giving up its privileges", "so do its limits"},
      {"naming its host", "giving up its privileges", "so does its name"},
      {"starting its session", "waiting for its robot's streams",
       "the robot gets no terminal of sparring's"},
      {"giving up its privileges", "waiting for its robot's streams",
       "a spare is whole before its battle"},
      {"taking on its box's filter", "waiting for its robot's streams",
       "the robot starts under it"},
  };
  std::vector<std::string> steps = initSteps();
  for (const Case& each : cases) {
    size_t before = placeOf(steps, each.before), after = placeOf(steps, each.after);
    ASSERT_LT(before, steps.size()) << each.before;
    ASSERT_LT(after, steps.size()) << each.after;
    EXPECT_LT(before, after) << each.before << " before " << each.after << ": " << each.why;
  }
  EXPECT_EQ(steps.back(), "waiting for its robot's streams");
}

/// The report a box's init gives first, or a report of kind NoBox with
/// the step "none" if it ends without one.
BoxReport firstReport(int reports) {
  BoxReport report;
  ssize_t got;
  do {
    got = read(reports, &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  if (got != sizeof report) snprintf(report.step, sizeof report.step, "none");
  return report;
}

/// A box made alone and one from a seat take the same steps: a plan that
/// binds a folder the machine lacks fails at the same one, told the same
/// way (from a seat, whose view cannot be made, by the box made alone in
/// its place), and a sound plan runs its robot.
TEST(BoxMaking, AloneOrFromASeatTheSameStepsAreTaken) {
  std::string error;
  if (!boxesWork(&error)) GTEST_SKIP() << error;
  BoxPlan sound;
  sound.binds = {"/usr", "/bin", "/lib", "/lib64", "/etc"};
  sound.binds.erase(
      std::remove_if(sound.binds.begin(), sound.binds.end(),
                     [](const std::string& f) { return access(f.c_str(), F_OK) != 0; }),
      sound.binds.end());
  sound.workDir = "/";
  sound.program = "/bin/true";
  BoxPlan broken = sound;
  broken.binds.push_back("/no/such/folder");
  struct Case {
    const BoxPlan* plan;
    BoxReportKind kind;
    const char* step;
  };
  const Case cases[] = {
      {&sound, BoxReportKind::Started, ""},
      {&broken, BoxReportKind::NoBox, "opening /no/such/folder"},
  };
  for (const Case& each : cases) {
    for (bool seated : {false, true}) {
      SCOPED_TRACE(std::string(seated ? "from a seat: " : "alone: ") + each.step);
      int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      ASSERT_GE(null, 0);
      int streams[3] = {null, null, null};
      std::vector<std::string> argv = {each.plan->program};
      BoxBounds bounds;
      BoxSeats seats;
      BoxGroups groups;
      Fd reports;
      pid_t init = -1;
      Seated outcome = Seated::NoSeat;
      if (seated) {
        outcome = startBoxInSeat(&seats, *each.plan, argv, bounds, streams, &init, &reports,
                                 &groups, &error);
      }
      if (seats.unavailable) {
        close(null);
        GTEST_SKIP() << "no control groups of ours to keep seats in here";
      }
      if (seated) {
        EXPECT_EQ(outcome, each.kind == BoxReportKind::Started ? Seated::Started : Seated::NoSeat);
      }
      if (outcome == Seated::NoSeat) {
        init = startBox(*each.plan, argv, bounds, streams, &reports, &groups, &error);
      }
      close(null);
      ASSERT_GT(init, 0) << error;
      BoxReport report = firstReport(reports.get());
      EXPECT_EQ(report.kind, each.kind) << report.step << ": " << strerror(report.code);
      EXPECT_STREQ(report.step, each.step);
      if (each.kind == BoxReportKind::NoBox) {
        EXPECT_EQ(report.code, ENOENT);
      }
      kill(init, SIGKILL);
      while (waitpid(init, nullptr, 0) < 0 && errno == EINTR) {
      }
      reports.reset();
      if (!groups.kept) removeGroups(&groups);
      freeSeats(&seats);
      endSeats(&seats);
    }
  }
}

}  // namespace
}  // namespace sparring

// A private cupsd for the tests: its own configuration in a temporary folder,
// run as lp, with a raw queue whose backend writes each job to a file.

#include "cups_server.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "run_binary.h"

namespace testsupport {
namespace {

// Runs a private cupsd as a child process and reads back what its queues print. Start() lays out a
// folder, writes the configuration and the backend script, forks, and returns once the socket
// accepts a connection. From then on the folder is the link between the two sides: the backend
// puts finished jobs into jobs/, where WaitForJob() and JobFiles() look. Start() must come first,
// since it sets the folder, the socket path and the pid that the other methods use. The destructor
// ends the child.
constexpr const char* kCupsd = "/usr/sbin/cupsd";

// The mode is set after the file exists, so the umask has no say in it; the backend script needs
// its 0755 to be run.
void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  WriteFile(path, text);
  ::chmod(path.c_str(), mode);
}

bool Answers(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never copied to, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Every file and folder below `path` given to the user.
void GiveTo(const std::string& path, uid_t uid, gid_t gid) {
  (void)!::chown(path.c_str(), uid, gid);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    struct stat st {};
    // lstat and lchown act on a link itself: the cups-exec link changes hands, while the system's
    // helper it points to keeps its owner.
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      GiveTo(child, uid, gid);
    } else {
      (void)!::lchown(child.c_str(), uid, gid);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::string CupsServer::Start() {
  if (::access(kCupsd, X_OK) != 0) return "cupsd is not installed (scripts/setup installs cups-daemon)";
  folder_ = MakeTempDir();
  ::chmod(folder_.c_str(), 0755);
  socket_ = folder_ + "/cups.sock";
  // The comparison is >= because the terminating zero needs a byte of sun_path too.
  if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) return "the temporary folder's path is too long for a socket";
  for (const char* sub : {"bin", "bin/backend", "bin/daemon", "spool", "tmp", "cache", "state", "log", "jobs"}) {
    ::mkdir((folder_ + "/" + sub).c_str(), 0755);
  }
  // The scheduler starts each backend through its helper.
  if (::symlink("/usr/lib/cups/daemon/cups-exec", (folder_ + "/bin/daemon/cups-exec").c_str()) != 0) {
    return "cannot link cups-exec";
  }
  Write(folder_ + "/cupsd.conf",
        "Listen " + socket_ +
            "\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  Write(folder_ + "/cups-files.conf",
        "ServerRoot " + folder_ + "\nServerBin " + folder_ + "/bin\nDataDir /usr/share/cups\n" +
            "DocumentRoot /usr/share/cups/doc-root\nRequestRoot " + folder_ + "/spool\nTempDir " + folder_ +
            "/tmp\nCacheDir " + folder_ + "/cache\nStateDir " + folder_ + "/state\nErrorLog " + folder_ +
            "/log/error_log\nAccessLog " + folder_ + "/log/access_log\nPageLog " + folder_ +
            "/log/page_log\nSystemGroup lp\n");
  // Each job whole into jobs/job-ID (written under another name first, so
  // that a test never reads half a job).
  Write(folder_ + "/bin/backend/tofile",
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then echo 'direct tofile \"Unknown\" \"Each job to a file\"'; exit 0; fi\n"
        "dir=${DEVICE_URI#tofile:}\n"
        "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/part-$1\" && mv \"$dir/part-$1\" \"$dir/job-$1\"\n",
        0755);
  // Both queues use the same backend and differ only in Accepting, which makes "closed" refuse
  // jobs.
  Write(folder_ + "/printers.conf", "<Printer plotter>\nDeviceURI tofile:" + folder_ +
                                        "/jobs\nState Idle\nAccepting Yes\nShared No\n</Printer>\n"
                                        "<Printer closed>\nDeviceURI tofile:" + folder_ +
                                        "/jobs\nState Idle\nAccepting No\nShared No\n</Printer>\n");
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  if (uid == 0) {
    const passwd* lp = ::getpwnam("lp");
    if (lp == nullptr) return "there is no user lp to run cupsd as";
    uid = lp->pw_uid;
    gid = lp->pw_gid;
    // Has to follow the last Write(): the server runs as lp and must be able to write to its
    // spool, state and log folders.
    GiveTo(folder_, uid, gid);
  }
  // cupsd is started with -f and stays in the foreground, so pid_ is the server itself and
  // waitpid() and kill() reach it.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    // The order matters: once setuid() has given up root, the groups could no longer be changed.
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    const std::string conf = folder_ + "/cupsd.conf";
    const std::string files = folder_ + "/cups-files.conf";
    ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Answers(socket_)) return {};
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and its pid may be given to another process, so the destructor
      // must not signal it.
      pid_ = -1;
      return "cupsd ended at its start: " + Log();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // pid_ is kept here, so the destructor still ends a server that runs but does not answer.
  return "cupsd did not answer within 15 s: " + Log();
}

CupsServer::~CupsServer() {
  // Nothing was started or it is already reaped; kill() with -1 would signal every process it may.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // 500 looks 10 ms apart give the server about 5 s to end by itself before SIGKILL.
  for (int look = 0; look < 500; ++look) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool CupsServer::WaitForJob(int id, double timeoutSeconds, std::string& job) const {
  const std::string path = folder_ + "/jobs/job-" + std::to_string(id);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
  while (std::chrono::steady_clock::now() < deadline) {
    // The name alone is proof of a whole job, since the backend renames the file only after
    // writing it. `job` is left as it was on a timeout.
    if (Exists(path)) {
      job = ReadFile(path);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Each name is followed by a space, in the order the folder gives them, and a part- file still
// being written is listed too.
std::string CupsServer::JobFiles() const {
  std::string names;
  DIR* dir = ::opendir((folder_ + "/jobs").c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names += name + " ";
  }
  ::closedir(dir);
  return names;
}

std::string CupsServer::Log() const { return ReadFile(folder_ + "/log/error_log"); }

int SaidCupsJob(const std::string& err) {
  const std::string prefix = "circles: sent to plotter as job plotter-";
  // The prefix test comes first and also rules out an empty text, on which back() would be
  // undefined.
  if (err.rfind(prefix, 0) != 0 || err.back() != '\n') return 0;
  // For an id of 12 the text has 40 + 2 + 1 characters, so 43 - 40 - 1 = 2 digits are taken.
  // Further lines would leave a non-digit among them and give 0.
  const std::string digits = err.substr(prefix.size(), err.size() - prefix.size() - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

}  // namespace testsupport

/* A program of its own, with no interpreter, that loads the library, keeps
 * a thread making window list calls and forks meanwhile, as a threaded host
 * that starts helpers may. Each child makes list calls of its own and says
 * what they answered and how long the slowest took; then the parent's
 * thread says how many calls it made and each answer it got.
 *
 *   fork_host LIBRARY FORKS
 *
 * Prints "child <size> <title of entry 1> <seconds>" for each child ("child
 * hung" for one that had not ended after 10 s), then "parent <calls>
 * <answers>", with each distinct list size the thread saw. */
#define INCL_RXFUNC
#include <dlfcn.h>
#include <pthread.h>
#include <rexxsaa.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static RexxFunctionHandler *listSize, *listItem, *itemTitle;
static atomic_int stop;

/* One call as an interpreter makes it: a 256-byte result buffer. */
static void Call(RexxFunctionHandler *function, const char *arg, char *answer) {
  char buffer[256];
  RXSTRING result = {sizeof buffer, buffer};
  RXSTRING argv[1] = {{arg ? strlen(arg) : 0, (char *)arg}};
  function("", arg ? 1 : 0, argv, "SESSION", &result);
  size_t length = result.strlength < 255 ? result.strlength : 255;
  memcpy(answer, result.strptr, length);
  answer[length] = '\0';
  for (char *c = answer; *c; ++c)
    if (*c == ' ') *c = '_';
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

/* The size, and the title of the first entry; the time the two took. */
static double ListCalls(char *size, char *title) {
  char item[256];
  double start = Now();
  Call(listSize, NULL, size);
  Call(listItem, "1", item);
  Call(itemTitle, item, title);
  return Now() - start;
}

static char seen[16][256];
static int seenCount;
static long calls;

static void *Caller(void *unused) {
  (void)unused;
  while (!atomic_load(&stop)) {
    char size[256], title[256];
    ListCalls(size, title);
    ++calls;
    int known = 0;
    for (int k = 0; k < seenCount; ++k) known |= !strcmp(seen[k], size);
    if (!known && seenCount < 16) strcpy(seen[seenCount++], size);
  }
  return NULL;
}

static void Child(void) {
  char size[256], title[256], line[600];
  double slowest = 0;
  for (int k = 0; k < 3; ++k) {
    double took = ListCalls(size, title);
    if (took > slowest) slowest = took;
  }
  int length = snprintf(line, sizeof line, "child %s %s %.3f\n", size, title, slowest);
  if (write(STDOUT_FILENO, line, (size_t)length) < 0) _exit(2);
  _exit(0);
}

static void AwaitChild(pid_t child) {
  for (int waited = 0; waited < 1000; ++waited) {
    if (waitpid(child, NULL, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  printf("child hung\n");
  fflush(stdout);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fork_host LIBRARY FORKS\n");
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  listSize = (RexxFunctionHandler *)dlsym(library, "TLGETLISTSIZE");
  listItem = (RexxFunctionHandler *)dlsym(library, "TLGETLISTITEM");
  itemTitle = (RexxFunctionHandler *)dlsym(library, "TLGETITEMTITLE");
  if (!listSize || !listItem || !itemTitle) {
    fprintf(stderr, "the library lacks the list functions\n");
    return 2;
  }
  pthread_t caller;
  pthread_create(&caller, NULL, Caller, NULL);
  srand((unsigned)getpid());
  int forks = atoi(argv[2]);
  for (int k = 0; k < forks; ++k) {
    usleep(20000 + (useconds_t)(rand() % 30000));  /* lands anywhere in the thread's calls */
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) Child();
    if (child < 0) return 2;
    AwaitChild(child);
  }
  atomic_store(&stop, 1);
  pthread_join(caller, NULL);
  printf("parent %ld", calls);
  for (int k = 0; k < seenCount; ++k) printf(" %s", seen[k]);
  printf("\n");
  return 0;
}

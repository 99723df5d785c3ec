/* Preloaded into Wine by scripts/test-windows for one pass of the window
 * test: a pseudo-terminal has no modem lines, and Wine's WaitCommEvent
 * refuses (error 50, at once) when it cannot read them. Answering the modem-line
 * requests on pseudo-terminals only (DSR and CTS on, nothing to set, the
 * transmitter empty) lets WaitCommEvent wait as it does on a real port, so
 * that branch of the Win32 backend runs through Wine's own serial code.
 * Every other request, and every other descriptor, goes to the system. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

/* Unix98 pseudo-terminal slaves have majors 136 to 143. */
static int is_pty(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*next)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!next)
        next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    if (is_pty(fd)) {
        switch (request) {
        case TIOCMGET: *(int*)arg = TIOCM_DSR | TIOCM_CTS; return 0;
        case TIOCMBIS:
        case TIOCMBIC:
        case TIOCMSET: return 0;
        case TIOCSERGETLSR: *(unsigned int*)arg = TIOCSER_TEMT; return 0;
        }
    }
    return next(fd, request, arg);
}

/*
 * rawwrite: the floor under the gateway's import and export.
 *
 * It moves the same messages as the gateway with no message-base logic at
 * all: no index, no duplicate check, no header conversion, no locking, no
 * fsync. Whatever the gateway spends beyond this program is its own work.
 *
 *   rawwrite files  MESSAGES.DAT OUTDIR   one file per message,
 *                                         OUTDIR/cNNNNN/<n>.msg
 *   rawwrite whole  MESSAGES.DAT OUTDIR   as files, but each file appears
 *                                         whole: made without a name
 *                                         (O_TMPFILE), written, then linked
 *                                         under its name, as the gateway
 *                                         makes a *.MSG file (exit 3 when
 *                                         the file system cannot)
 *   rawwrite append MESSAGES.DAT OUTDIR   one file per area, OUTDIR/cNNNNN.dat,
 *                                         opened once, every message appended
 *   rawwrite locked MESSAGES.DAT OUTDIR   as append, but every message stored
 *                                         as a writer of a base others share
 *                                         must: the file's byte 0 locked, its
 *                                         256-byte header read, the message
 *                                         written at the end, the lock let go
 *   rawwrite squish MESSAGES.DAT OUTDIR   as locked, with a Squish append's
 *                                         own I/O besides: the last message's
 *                                         first 28 bytes (its frame header)
 *                                         read and written back (its link),
 *                                         a 12-byte record written to
 *                                         OUTDIR/cNNNNN.idx (the index), the
 *                                         header written before the lock goes
 *   rawwrite export files|append OUTDIR REPLYFILE
 *                                         reads the messages back from a tree
 *                                         the two modes above wrote and writes
 *                                         them as QWK blocks into one file
 *
 * MESSAGES.DAT is read in pieces of 140 blocks, like the gateway does; each
 * message becomes a 190-byte header (the size of a *.MSG header) followed by
 * its text blocks with the QWK line ends 0xE3 turned into carriage returns
 * and a NUL, written with one write call. In a folder that already holds
 * messages the numbering goes on after the highest, found by one scan of the
 * folder the first time an area is met.
 *
 * Stored header (this program's own; only the sizes matter):
 *
 *   OFFSET  SIZE  MEANING
 *   0       36    from
 *   36      36    to
 *   72      72    subject
 *   144     20    date and time
 *   164     2     hub conference, u16 little-endian
 *   186     4     text length (without the NUL), u32 little-endian
 *
 * Prints "<messages> messages, <bytes> text bytes".
 *
 *   cc -O2 -o rawwrite rawwrite.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK 128
#define PIECE (140 * BLOCK)
#define HDR_LEN 190
#define MAX_CONF 65536

static void die(const char *what, const char *name)
{
    fprintf(stderr, "rawwrite: %s %s: %s\n", what, name ? name : "", strerror(errno));
    exit(1);
}

static void write_all(int fd, const unsigned char *p, size_t n, const char *name)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            die("write", name);
        }
        p += w;
        n -= (size_t)w;
    }
}

static void put_u16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}

static void put_u32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

static uint32_t get_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* ------------------------------------------------------------ reading */

/* MESSAGES.DAT, read in pieces of 140 blocks into one buffer. */
struct reader {
    FILE *f;
    unsigned char buf[PIECE];
    size_t len, pos;
    const char *name;
};

/* The next whole block, or NULL at the end of the file. */
static const unsigned char *next_block(struct reader *r)
{
    if (r->pos + BLOCK > r->len) {
        r->len = fread(r->buf, 1, PIECE, r->f);
        if (ferror(r->f))
            die("read", r->name);
        r->pos = 0;
        if (r->len < BLOCK)
            return NULL;
    }
    const unsigned char *b = r->buf + r->pos;
    r->pos += BLOCK;
    return b;
}

static long block_count(const unsigned char *head)
{
    long n = 0;
    int i = 116;
    while (i < 122 && head[i] == ' ')
        i++;
    for (; i < 122 && head[i] >= '0' && head[i] <= '9'; i++)
        n = n * 10 + (head[i] - '0');
    return n;
}

/* ------------------------------------------------------------ writing */

enum mode { FILES, WHOLE, APPEND, LOCKED, SQUISH };

struct area {
    int seen;
    int fd;          /* append, locked, squish: the open data file */
    int idx;         /* squish: the open index file */
    long next;       /* files: the next message number */
    off_t end;       /* locked, squish: where the next message goes */
    off_t last;      /* squish: where the last one went (0: none) */
    long count;      /* squish: the messages written */
};

static struct area areas[MAX_CONF];

static struct area *open_area(unsigned conf, const char *outdir, enum mode mode)
{
    struct area *a = &areas[conf];
    char path[4096];
    if (a->seen)
        return a;
    a->seen = 1;
    a->next = 1;
    a->fd = -1;
    a->idx = -1;
    if (mode == LOCKED || mode == SQUISH) {
        /* A new base of its header alone. */
        static const unsigned char header[256];
        snprintf(path, sizeof path, "%s/c%05u.dat", outdir, conf);
        a->fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (a->fd < 0)
            die("open", path);
        write_all(a->fd, header, sizeof header, path);
        a->end = (off_t)sizeof header;
        if (mode == SQUISH) {
            snprintf(path, sizeof path, "%s/c%05u.idx", outdir, conf);
            a->idx = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
            if (a->idx < 0)
                die("open", path);
        }
        return a;
    }
    if (mode == APPEND) {
        snprintf(path, sizeof path, "%s/c%05u.dat", outdir, conf);
        a->fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (a->fd < 0)
            die("open", path);
        return a;
    }
    snprintf(path, sizeof path, "%s/c%05u", outdir, conf);
    if (mkdir(path, 0755) < 0 && errno != EEXIST)
        die("mkdir", path);
    DIR *d = opendir(path);
    if (!d)
        die("opendir", path);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        long n = strtol(e->d_name, NULL, 10);
        if (n >= a->next)
            a->next = n + 1;
    }
    closedir(d);
    return a;
}

static void copy_field(unsigned char *dst, const unsigned char *src, int len)
{
    while (len > 0 && src[len - 1] == ' ')
        len--;
    memcpy(dst, src, (size_t)len);
}

static void lock_byte0(int fd, short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) < 0)
        die("lock", "byte 0");
}

static void pread_all(int fd, unsigned char *p, size_t n, off_t at)
{
    if (pread(fd, p, n, at) != (ssize_t)n)
        die("read", "base");
}

static void pwrite_all(int fd, const unsigned char *p, size_t n, off_t at)
{
    if (pwrite(fd, p, n, at) != (ssize_t)n)
        die("write", "base");
}

/* One message stored under the base's lock (locked, squish). */
static void store_locked(struct area *a, const unsigned char *p, size_t n, enum mode mode)
{
    unsigned char header[256], frame[28], record[12];
    lock_byte0(a->fd, F_WRLCK);
    pread_all(a->fd, header, sizeof header, 0);
    if (mode == SQUISH && a->last)
        pread_all(a->fd, frame, sizeof frame, a->last);
    pwrite_all(a->fd, p, n, a->end);
    if (mode == SQUISH) {
        if (a->last) {
            put_u32(frame + 4, (uint32_t)a->end);
            pwrite_all(a->fd, frame, sizeof frame, a->last);
        }
        put_u32(record, (uint32_t)a->end);
        put_u32(record + 4, (uint32_t)a->count + 1);
        put_u32(record + 8, 0);
        pwrite_all(a->idx, record, sizeof record, (off_t)a->count * (off_t)sizeof record);
        put_u32(header + 4, (uint32_t)a->count + 1);
        put_u32(header + 8, (uint32_t)(a->end + (off_t)n));
        pwrite_all(a->fd, header, sizeof header, 0);
    }
    lock_byte0(a->fd, F_UNLCK);
    a->last = a->end;
    a->end += (off_t)n;
    a->count++;
}

/* One message file made whole under its name; 0, or -1 with errno. */
static int write_whole(const char *folder, const char *path, const unsigned char *p, size_t n)
{
    int fd = open(folder, O_TMPFILE | O_WRONLY, 0644);
    if (fd < 0)
        return -1;
    write_all(fd, p, n, path);
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int rc = linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    int err = errno;
    close(fd);
    errno = err;
    return rc;
}

static int import(const char *dat, const char *outdir, enum mode mode)
{
    static struct reader r;
    r.f = fopen(dat, "rb");
    r.name = dat;
    if (!r.f)
        die("open", dat);
    if (mkdir(outdir, 0755) < 0 && errno != EEXIST)
        die("mkdir", outdir);
    if (!next_block(&r)) {          /* the packet's own header block */
        fprintf(stderr, "rawwrite: %s is empty\n", dat);
        return 1;
    }
    size_t cap = 1 << 16;
    unsigned char *out = malloc(cap);
    if (!out)
        die("malloc", NULL);
    long count = 0;
    long long bytes = 0;
    char path[4096];
    const unsigned char *b;
    while ((b = next_block(&r)) != NULL) {
        unsigned char head[BLOCK];
        memcpy(head, b, BLOCK);
        long n = block_count(head);
        if (n < 1)
            break;
        size_t tlen = (size_t)(n - 1) * BLOCK;
        if (HDR_LEN + tlen + 1 > cap) {
            while (HDR_LEN + tlen + 1 > cap)
                cap *= 2;
            out = realloc(out, cap);
            if (!out)
                die("realloc", NULL);
        }
        memset(out, 0, HDR_LEN);
        copy_field(out, head + 46, 25);
        copy_field(out + 36, head + 21, 25);
        copy_field(out + 72, head + 71, 25);
        memcpy(out + 144, head + 8, 8);
        out[152] = ' ';
        memcpy(out + 153, head + 16, 5);
        unsigned conf = (unsigned)head[123] | (unsigned)head[124] << 8;
        put_u16(out + 164, conf);
        put_u32(out + 186, (uint32_t)tlen);
        unsigned char *t = out + HDR_LEN;
        size_t got = 0;
        while (got < tlen) {
            const unsigned char *tb = next_block(&r);
            if (!tb) {
                fprintf(stderr, "rawwrite: message %ld is cut short\n", count + 1);
                return 1;
            }
            for (int i = 0; i < BLOCK; i++)
                t[got + (size_t)i] = tb[i] == 0xE3 ? '\r' : tb[i] == 0 ? ' ' : tb[i];
            got += BLOCK;
        }
        t[tlen] = 0;
        struct area *a = open_area(conf, outdir, mode);
        size_t total = HDR_LEN + tlen + 1;
        if (mode == APPEND) {
            write_all(a->fd, out, total, "area file");
        } else if (mode == LOCKED || mode == SQUISH) {
            store_locked(a, out, total, mode);
        } else if (mode == WHOLE) {
            char folder[2048];
            snprintf(folder, sizeof folder, "%s/c%05u", outdir, conf);
            snprintf(path, sizeof path, "%s/%ld.msg", folder, a->next++);
            if (write_whole(folder, path, out, total) < 0) {
                fprintf(stderr, "rawwrite: %s: %s\n", path, strerror(errno));
                return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 3 : 1;
            }
        } else {
            snprintf(path, sizeof path, "%s/c%05u/%ld.msg", outdir, conf, a->next++);
            int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                die("open", path);
            write_all(fd, out, total, path);
            close(fd);
        }
        count++;
        bytes += (long long)tlen;
    }
    for (unsigned c = 0; c < MAX_CONF; c++) {
        if (areas[c].seen && areas[c].fd >= 0)
            close(areas[c].fd);
        if (areas[c].seen && areas[c].idx >= 0)
            close(areas[c].idx);
    }
    fclose(r.f);
    free(out);
    printf("%ld messages, %lld text bytes\n", count, bytes);
    return 0;
}

/* ------------------------------------------------------------ export */

struct reply {
    FILE *f;
    long count;
    long long bytes;
    const char *name;
};

/* One stored message (header + text + NUL) as QWK blocks. */
static void put_message(struct reply *rp, const unsigned char *m, size_t tlen)
{
    unsigned char head[BLOCK];
    unsigned char blk[BLOCK];
    size_t nblocks = (tlen + BLOCK - 1) / BLOCK;
    memset(head, ' ', BLOCK);
    memcpy(head + 8, m + 144, 8);
    memcpy(head + 16, m + 153, 5);
    memcpy(head + 21, m + 36, strnlen((const char *)m + 36, 25));
    memcpy(head + 46, m, strnlen((const char *)m, 25));
    memcpy(head + 71, m + 72, strnlen((const char *)m + 72, 25));
    char num[16];
    int l = snprintf(num, sizeof num, "%zu", nblocks + 1);
    memcpy(head + 116, num, (size_t)l);
    head[122] = 0xE1;
    head[123] = m[164];
    head[124] = m[165];
    head[125] = ' ';
    head[126] = 0;
    head[127] = '*';
    if (fwrite(head, 1, BLOCK, rp->f) != BLOCK)
        die("write", rp->name);
    const unsigned char *t = m + HDR_LEN;
    for (size_t at = 0; at < tlen; at += BLOCK) {
        size_t n = tlen - at < BLOCK ? tlen - at : BLOCK;
        for (size_t i = 0; i < n; i++)
            blk[i] = t[at + i] == '\r' ? 0xE3 : t[at + i];
        memset(blk + n, ' ', BLOCK - n);
        if (fwrite(blk, 1, BLOCK, rp->f) != BLOCK)
            die("write", rp->name);
    }
    rp->count++;
    rp->bytes += (long long)tlen;
}

static unsigned char *slurp(const char *path, size_t *len)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        die("open", path);
    struct stat st;
    if (fstat(fd, &st) < 0)
        die("stat", path);
    unsigned char *p = malloc((size_t)st.st_size + 1);
    if (!p)
        die("malloc", NULL);
    size_t got = 0;
    while (got < (size_t)st.st_size) {
        ssize_t r = read(fd, p + got, (size_t)st.st_size - got);
        if (r <= 0)
            die("read", path);
        got += (size_t)r;
    }
    close(fd);
    *len = got;
    return p;
}

static int by_number(const void *a, const void *b)
{
    long x = *(const long *)a, y = *(const long *)b;
    return x < y ? -1 : x > y;
}

static int export(const char *mode, const char *outdir, const char *replyfile)
{
    int append = strcmp(mode, "append") == 0;
    struct reply rp = {0};
    rp.name = replyfile;
    rp.f = fopen(replyfile, "wb");
    if (!rp.f)
        die("open", replyfile);
    unsigned char id[BLOCK];
    memset(id, ' ', BLOCK);
    memcpy(id, "RAWWRITE", 8);
    fwrite(id, 1, BLOCK, rp.f);
    /* the areas in the order of their conference numbers, as the
       gateway's export visits them */
    DIR *top = opendir(outdir);
    if (!top)
        die("opendir", outdir);
    static unsigned char present[MAX_CONF];
    struct dirent *e;
    while ((e = readdir(top)) != NULL) {
        if (e->d_name[0] != 'c')
            continue;
        long c = strtol(e->d_name + 1, NULL, 10);
        if (c >= 0 && c < MAX_CONF)
            present[c] = 1;
    }
    closedir(top);
    char path[4096];
    for (unsigned conf = 0; conf < MAX_CONF; conf++) {
        if (!present[conf])
            continue;
        if (append) {
            snprintf(path, sizeof path, "%s/c%05u.dat", outdir, conf);
            size_t len;
            unsigned char *p = slurp(path, &len);
            for (size_t at = 0; at + HDR_LEN <= len;) {
                size_t tlen = get_u32(p + at + 186);
                if (at + HDR_LEN + tlen + 1 > len)
                    break;
                put_message(&rp, p + at, tlen);
                at += HDR_LEN + tlen + 1;
            }
            free(p);
            continue;
        }
        snprintf(path, sizeof path, "%s/c%05u", outdir, conf);
        DIR *d = opendir(path);
        if (!d)
            die("opendir", path);
        size_t n = 0, cap = 1024;
        long *nums = malloc(cap * sizeof *nums);
        if (!nums)
            die("malloc", NULL);
        while ((e = readdir(d)) != NULL) {
            long v = strtol(e->d_name, NULL, 10);
            if (v < 1)
                continue;
            if (n == cap) {
                nums = realloc(nums, (cap *= 2) * sizeof *nums);
                if (!nums)
                    die("realloc", NULL);
            }
            nums[n++] = v;
        }
        closedir(d);
        qsort(nums, n, sizeof *nums, by_number);
        for (size_t i = 0; i < n; i++) {
            snprintf(path, sizeof path, "%s/c%05u/%ld.msg", outdir, conf, nums[i]);
            size_t len;
            unsigned char *p = slurp(path, &len);
            if (len >= HDR_LEN + 1)
                put_message(&rp, p, len - HDR_LEN - 1);
            free(p);
        }
        free(nums);
    }
    if (fclose(rp.f) != 0)
        die("close", replyfile);
    printf("%ld messages, %lld text bytes\n", rp.count, rp.bytes);
    return 0;
}

int main(int argc, char **argv)
{
    static const char *const modes[] = {"files", "whole", "append", "locked", "squish"};
    for (int m = FILES; argc == 4 && m <= SQUISH; m++)
        if (strcmp(argv[1], modes[m]) == 0)
            return import(argv[2], argv[3], (enum mode)m);
    if (argc == 5 && strcmp(argv[1], "export") == 0 &&
        (strcmp(argv[2], "files") == 0 || strcmp(argv[2], "append") == 0))
        return export(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: rawwrite files|whole|append|locked|squish MESSAGES.DAT OUTDIR\n"
                    "       rawwrite export files|append OUTDIR REPLYFILE\n");
    return 2;
}

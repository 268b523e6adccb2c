#!/usr/bin/python3
"""A FUSE file system that passes every call through to a folder, for tests
and benchmarks that need a file system to behave as some users' do:

  --read-delay-ms MS   each read of a file whose name ends in .day waits MS
                       milliseconds first, as a network share's round trip
                       does; the kernel keeps no cache across opens, as many
                       network file systems revalidate on open
  --no-rename          rename fails (EXDEV... as a file system that cannot
                       move files does): FUSE then cannot hide a file that
                       is unlinked while open, and that unlink fails too
  --fail-close SUFFIX  closing a file whose name ends in SUFFIX fails with
                       EIO once it has been written, as a share's
                       write-behind error does
  --no-remove SUFFIX   unlinking a file whose name ends in SUFFIX is refused
                       (EACCES), as in a folder where files may be written
                       but not removed

Runs in the foreground until unmounted (fusermount -u or umount):
  passthrough_fs.py [OPTIONS] SOURCE MOUNTPOINT
Needs Debian's python3-fusepy (through /usr/bin/python3).
"""
import argparse
import errno
import os
import time

import fusepy


class Passthrough(fusepy.Operations):
    use_ns = True

    def __init__(self, root, options):
        self.root = root
        self.options = options
        self.written = set()  # handles written since they were opened

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def _ends(self, path, suffix):
        return suffix is not None and path.endswith(suffix)

    # Metadata.
    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                "st_atime_ns", "st_mtime_ns", "st_ctime_ns", "st_ino")
        attrs = {k: getattr(st, k) for k in keys}
        for k in ("st_atime", "st_mtime", "st_ctime"):
            attrs[k] = attrs.pop(k + "_ns")
        return attrs

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), ns=times)

    # Names.
    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def mknod(self, path, mode, dev):
        os.mknod(self._path(path), mode, dev)

    def symlink(self, target, source):
        os.symlink(source, self._path(target))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def unlink(self, path):
        if self._ends(path, self.options.no_remove):
            raise fusepy.FuseOSError(errno.EACCES)
        os.unlink(self._path(path))

    def rename(self, old, new):
        if self.options.no_rename:
            raise fusepy.FuseOSError(errno.EXDEV)
        os.rename(self._path(old), self._path(new))

    # Files.
    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT, mode)

    def read(self, path, size, offset, fh):
        if self.options.read_delay_ms and path.endswith(".day"):
            time.sleep(self.options.read_delay_ms / 1000.0)
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self.written.add(fh)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self._path(path), length)

    def flush(self, path, fh):
        if fh in self.written and self._ends(path, self.options.fail_close):
            raise fusepy.FuseOSError(errno.EIO)
        return 0

    def release(self, path, fh):
        self.written.discard(fh)
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--read-delay-ms", type=float, default=0)
    parser.add_argument("--no-rename", action="store_true")
    parser.add_argument("--fail-close", metavar="SUFFIX")
    parser.add_argument("--no-remove", metavar="SUFFIX")
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    options = parser.parse_args()
    # direct_io off and no kernel cache kept across opens: each open of a
    # file starts cold, as on a share that revalidates on open. Writes go
    # in blocks of up to 128 KiB, as network file systems send them, not
    # in FUSE's default 4 KiB requests.
    fusepy.FUSE(Passthrough(os.path.abspath(options.source), options),
                options.mountpoint, foreground=True, allow_other=True,
                nothreads=False, auto_cache=False, kernel_cache=False, big_writes=True,
                default_permissions=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""An SFTP server for tests that fails on command.

It signs in one user by password or by key, serves SFTP with the folder it
is started in as the login folder (relative paths, "~" and empty roots land
there), prints one JSON line with its port when it listens, and then takes
commands on standard input, one a line, answering each with one JSON line:

  revoke                   close every connection, refuse sign-in from then on
  fail-next OP CODE MSG    the next OP request (open, read, write, close,
                           stat, lstat, fstat, setstat, mkdir, rmdir,
                           remove, rename, posix_rename, realpath, listdir,
                           statvfs; or any) fails with status CODE and MSG
  short-write N            every file keeps at most N bytes; the writes past
                           them are answered as done
  stall-after N            after N more bytes read or written, reads and
                           writes get no answer
  enospc-after N           after N more bytes written, writes fail with
                           status 4, "No space left on device"
  drop                     cut every connection at once
  file-size-limit N|none   RLIMIT_FSIZE of this server (Python ignores
                           SIGXFSZ, so a write past it fails with EFBIG)

It ends when its standard input closes.
"""

import argparse
import asyncio
import json
import os
import resource
import sys

import asyncssh


def say(line):
    sys.stdout.write(json.dumps(line) + "\n")
    sys.stdout.flush()


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class Faults:
    def __init__(self, user, password, authorized_keys):
        self.user = user
        self.password = password
        self.authorized_keys = authorized_keys
        self.revoked = False
        self.fail_next = None  # (op, code, message)
        self.short_write = None
        self.stall_budget = None
        self.enospc_budget = None
        self.connections = set()

    def take_failure(self, op):
        if self.fail_next and self.fail_next[0] in (op, "any"):
            _, code, message = self.fail_next
            self.fail_next = None
            log("failing %s with %d %s" % (op, code, message))
            raise asyncssh.SFTPError(code, message)

    async def moved(self, count):
        """Counts bytes against the stall budget; never returns once it is spent."""
        if self.stall_budget is None:
            return
        if self.stall_budget <= 0:
            log("stalling")
            await asyncio.Event().wait()
        self.stall_budget -= count


class Server(asyncssh.SSHServer):
    def __init__(self, faults):
        self.faults = faults
        self.conn = None

    def connection_made(self, conn):
        self.conn = conn
        self.faults.connections.add(conn)

    def connection_lost(self, exc):
        self.faults.connections.discard(self.conn)

    def begin_auth(self, username):
        log("auth begins for %s" % username)
        if not self.faults.revoked and username == self.faults.user and os.path.exists(self.faults.authorized_keys):
            self.conn.set_authorized_keys(self.faults.authorized_keys)
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        ok = not self.faults.revoked and username == self.faults.user and password == self.faults.password
        log("password sign-in for %s: %s" % (username, "accepted" if ok else "refused"))
        return ok

    def public_key_auth_supported(self):
        return not self.faults.revoked


def make_sftp_server(faults):
    class FaultSFTPServer(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan)
            self.sizes = {}

        def open(self, path, pflags, attrs):
            faults.take_failure("open")
            handle = super().open(path, pflags, attrs)
            self.sizes[id(handle)] = 0
            return handle

        async def read(self, file_obj, offset, size):
            faults.take_failure("read")
            await faults.moved(size)
            return super().read(file_obj, offset, size)

        async def write(self, file_obj, offset, data):
            faults.take_failure("write")
            await faults.moved(len(data))
            if faults.enospc_budget is not None:
                if faults.enospc_budget < len(data):
                    kept = max(faults.enospc_budget, 0)
                    if kept:
                        super().write(file_obj, offset, data[:kept])
                    faults.enospc_budget = 0
                    log("write refused: No space left on device")
                    raise asyncssh.SFTPError(4, "No space left on device")
                faults.enospc_budget -= len(data)
            if faults.short_write is not None:
                data = data[: max(0, faults.short_write - offset)]
                if not data:
                    return 0
            return super().write(file_obj, offset, data)

        def close(self, file_obj):
            faults.take_failure("close")
            self.sizes.pop(id(file_obj), None)
            return super().close(file_obj)

    for op in ("stat", "lstat", "fstat", "setstat", "mkdir", "rmdir", "remove", "rename", "posix_rename",
               "realpath", "listdir", "statvfs"):
        base = getattr(asyncssh.SFTPServer, op, None)
        if base is None:
            continue

        def wrapped(self, *args, _op=op, _base=base):
            faults.take_failure(_op)
            return _base(self, *args)

        setattr(FaultSFTPServer, op, wrapped)
    return FaultSFTPServer


async def take_commands(faults, server):
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        words = line.decode("utf-8", "replace").strip().split(" ", 3)
        command = words[0]
        log("command: %s" % command)
        try:
            if command == "revoke":
                faults.revoked = True
                for conn in list(faults.connections):
                    conn.close()
            elif command == "fail-next":
                faults.fail_next = (words[1], int(words[2]), words[3] if len(words) > 3 else "")
            elif command == "short-write":
                faults.short_write = int(words[1])
            elif command == "stall-after":
                faults.stall_budget = int(words[1])
            elif command == "enospc-after":
                faults.enospc_budget = int(words[1])
            elif command == "file-size-limit":
                _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
                soft = hard if words[1] == "none" else min(int(words[1]), hard) if hard >= 0 else int(words[1])
                resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
            elif command == "drop":
                for conn in list(faults.connections):
                    conn.abort()
            else:
                raise ValueError("unknown command")
            say({"done": command})
        except (ValueError, IndexError) as error:
            say({"error": "%s: %s" % (command, error)})
    server.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--host-key", required=True)
    parser.add_argument("--authorized-keys", required=True)
    arguments = parser.parse_args()
    with open(arguments.password_file, encoding="utf-8") as file:
        password = file.read().rstrip("\n")
    faults = Faults(arguments.user, password, arguments.authorized_keys)
    server = await asyncssh.listen(
        "127.0.0.1",
        0,
        server_host_keys=[arguments.host_key],
        server_factory=lambda: Server(faults),
        sftp_factory=make_sftp_server(faults),
        allow_scp=False,
    )
    port = server.sockets[0].getsockname()[1]
    say({"port": port})
    await take_commands(faults, server)


if __name__ == "__main__":
    asyncio.run(main())

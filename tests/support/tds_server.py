#!/usr/bin/env python3
# A stand-in Microsoft SQL Server for the tests: it speaks enough TDS 7.4 for the FreeTDS ODBC
# driver (Debian 12's tdsodbc 1.3.17) to log in, run batches and prepared statements, be
# cancelled and fail the way a real server makes it fail. Replies come from a script the test
# writes; every request is written to a log the test reads back.
#
# Protocol sources followed:
#   [MS-TDS] Tabular Data Stream Protocol (Microsoft's open protocol documents):
#     2.2.3.1   Packet header (type, status EOM, length, SPID, PacketID)
#     2.2.5.1   ALL_HEADERS rule (skipped in SQLBatch and RPCRequest)
#     2.2.5.2   Data type definitions (fixed, BYTELEN, USHORTLEN, LONGLEN, PLP)
#     2.2.5.5.1 Collation (LCID, flags, version, SortId)
#     2.2.6.4   LOGIN7 (fixed part, offsets and lengths, OptionFlags2.fIntSecurity, password
#               obfuscation: the client swaps the nibbles of each byte, then XORs it with 0xA5)
#     2.2.6.5   PRELOGIN (option table; ENCRYPTION: ENCRYPT_OFF 0, ENCRYPT_ON 1,
#               ENCRYPT_NOT_SUP 2, ENCRYPT_REQ 3, and how the client's and the server's values
#               decide between no encryption, the login only, the whole session, or a
#               terminated connection; the TLS handshake travels as the bare payload of
#               PRELOGIN packets, after it the TDS packets travel inside TLS records)
#     2.2.6.6   RPCRequest (NameLenProcID, ProcID 0xFFFF form, OptionFlags, ParameterData,
#               BatchFlag 0x80 / NoExecFlag 0xFF between requests)
#     2.2.6.7   SQLBatch
#     2.2.1.7 / 2.2.6.1 Attention (cancel), answered by DONE with DONE_ATTN
#     2.2.7.5   COLMETADATA, 2.2.7.6 DONE, 2.2.7.7 DONEINPROC, 2.2.7.8 DONEPROC,
#     2.2.7.9   ENVCHANGE (1 database, 2 language, 4 packet size, 7 SQL collation),
#     2.2.7.10  ERROR, 2.2.7.13 INFO, 2.2.7.14 LOGINACK, 2.2.7.16 RETURNSTATUS,
#     2.2.7.18  RETURNVALUE, 2.2.7.19 ROW
#     2.2.7.x   DECIMALN/NUMERICN value: sign byte then little-endian magnitude of 4/8/12/16 bytes
#   FreeTDS source (github FreeTDS/freetds, tag v1.3.17), read to see what the driver sends and
#   what it accepts back:
#     src/tds/login.c   tds71_do_login: the client sends ENCRYPT_NOT_SUP for "encryption = off",
#                       ENCRYPT_ON for "require", ENCRYPT_OFF otherwise; it gives up on an
#                       ENCRYPT_NOT_SUP answer only when it required encryption; an ENCRYPT_OFF
#                       answer makes it encrypt the first packet after the handshake (the LOGIN7)
#                       and nothing after, whatever it asked for; any other answer, the whole
#                       session
#     src/tds/tls.c     tds_ssl_init: the handshake written into PRELOGIN packets (the packet
#                       type of the server's is not looked at), then records straight on the
#                       socket; the certificate is checked only when a CA file is configured
#                       ("system": the system's trust store), its host name unless "check
#                       certificate hostname = no"
#     src/tds/packet.c  tds_write_packet: encrypt_single_packet, TLS dropped after one packet
#     src/tds/login.c   tds71_do_login (PRELOGIN, only the ENCRYPTION option is read back),
#                       tds7_send_login (LOGIN7; an empty user name means GSSAPI/Kerberos),
#                       tds_setup_connection ("set textsize ..." / "select @@spid" / "use ...")
#     src/tds/query.c   tds_submit_prepare (sp_prepare by ProcID 11, @options 1 = metadata),
#                       tds71_submit_prepexec (sp_prepexec by ProcID 13), tds7_send_execute
#                       (sp_execute by name), tds_submit_unprepare (sp_unprepare by ProcID 15)
#     src/tds/token.c   RETURNVALUE read back as the prepared handle; DONE flags
#     src/tds/iconv.c   collate2charset: LCID 0x0404 is read as CP950
#     src/odbc/odbc.c   _SQLExecute / odbc_update_ird: when each of the above is sent
#
# Usage: tds_server.py --script SCRIPT.json --log LOG.jsonl [--latency MS] [--received DIR]
# The first line on stdout is "PORT <n>" (a free port on 127.0.0.1). SIGTERM stops the server.
# With --received, every byte a client sends is appended, as it arrives on the socket (TLS
# records still encrypted), to DIR/connection-<n>.bin, n counting connections from 1 as the log
# does; the file is made when the connection is accepted.
#
# The script is a JSON object, re-read whenever the file changes (its inode, size or modification
# time; write it to a new file and rename it over the old one so that it is never read half
# written). Reading it again also restarts the reply sequences.
#   {
#     "logins": [{"user": "sa", "password": "pw", "databases": ["C01"]},
#                {"user": "clerk", "password": "pw2"}],
#     "latency_ms": 0,
#     "encryption": {"mode": "none", "certificate": "server.pem", "key": "server.key"},
#     "statements": {
#        "<statement text>": <reply> or [<reply for the 1st run>, <2nd run>, ...]
#     },
#     "statements_by_user": {
#        "clerk": {"<statement text>": <reply> or [<reply>, ...]}
#     }
#   }
# "logins" are the accepted logins; a login without "databases" may open any database, one with
# a list only those (names compared without regard to case). Instead of "logins" a script may
# give the one "login" object; with neither, only "sa" with an empty password is accepted. A
# user name is compared exactly, the password too. A user that no login names, or a wrong
# password, is refused with error 18456, severity 14, state 1, "Login failed for user
# '<name>'." (a real server says no more to the client, whichever it was), and the connection
# is closed; a database the login may not open gets error 4060 and then the same 18456.
# A statement asked on a connection logged in as a user that "statements_by_user" names gets
# that user's reply for it, when there is one, and otherwise the general reply of
# "statements"; each user's sequences run apart from the general ones and from each other.
# A statement's text is matched with runs of whitespace made one blank and the ends trimmed,
# first as it arrives, then with FreeTDS's parameter markers (@P1, @P2, ...) turned back into
# "?". In a sequence the last reply repeats. A reply is an object:
#   {"result": {"columns": [{"name": "A", "type": "int"}, ...], "rows": [[1, ...], ...]}}
#       column types: tinyint, smallint, int, bigint (INTN of 1/2/4/8 bytes),
#       decimal / numeric ("precision", "scale"; values as exact strings), float (FLTN 8),
#       nvarchar ("size" in characters), varchar ("size" in bytes, code page 950);
#       null is NULL in any column.
#   {"rows_affected": 3}                        DONE with DONE_COUNT
#   {"error": {"number": 547, "severity": 16, "state": 0, "message": "..."}}
#   {"delay": 2.5, ...}                         seconds to wait first; an ATTENTION meanwhile
#                                               ends the request with DONE_ATTN
#   {"drop": true}                              the connection is closed without an answer
#   {"silent": true}                            the server hangs: it reads (and logs) what
#                                               arrives on the connection, cancels included,
#                                               and never answers again
# A reply with nothing else ({} or only a delay) is a plain DONE. A statement with no reply gets
# error 208, naming the text.
#
# "encryption" (read when a connection's PRELOGIN arrives; certificate and key are PEM files,
# needed unless the mode is "none"). The server speaks TLS 1.2 at most, as FreeTDS 1.3.17 needs.
#   "none" (the default)  a server without a certificate: it answers ENCRYPT_NOT_SUP, and the
#                         session goes on in clear (a client that requires encryption leaves).
#   "login"               a server with a certificate that does not force encryption, answering
#                         ENCRYPT_OFF: the LOGIN7 comes inside TLS, the rest in clear. It answers
#                         so even to a client that asked for encryption (ENCRYPT_ON), where a
#                         real server would answer ENCRYPT_ON and encrypt everything: the client
#                         must refuse it. A client that cannot encrypt (ENCRYPT_NOT_SUP) gets
#                         ENCRYPT_NOT_SUP and no encryption at all.
#   "full"                a server that forces encryption: it answers ENCRYPT_ON to ENCRYPT_ON and
#                         ENCRYPT_REQ otherwise, and the whole session is encrypted. A client that
#                         cannot encrypt gets ENCRYPT_REQ and the connection is closed.
#
# Statements a driver sends on its own are answered without being scripted (unless the script
# names them), in a batch or in sp_prepexec/sp_executesql: "set <option> <value>",
# "select @@spid" and other "select @@<name>, ...", "use [db]", "begin/commit/rollback [tran]",
# "IF @@TRANCOUNT > 0 COMMIT|ROLLBACK". FreeTDS 1.3.17's ODBC driver, at TDS 7.4, sends none of
# them after the LOGIN7: it takes the SPID from the header of the login reply (token.c,
# tds_process_login_tokens) and the database from the LOGIN7, so tds_setup_connection has
# nothing to send unless a "text size" is configured in freetds.conf ("set textsize N").
#
# Application locks are kept by the server itself, as SQL Server keeps exclusive locks owned by
# the session (sp_getapplock with @LockMode = 'Exclusive', @LockOwner = 'Session',
# @LockTimeout = 0; SQL Server's documentation of sp_getapplock, sp_releaseapplock and
# sys.dm_tran_locks). A statement whose text holds "sp_getapplock" or "sp_releaseapplock" (any
# case) is never looked up in the script: whatever else its text says, it is taken for that call,
# exclusive, owned by the session and without waiting, on the resource given by its first
# parameter (in sp_prepexec/sp_execute/sp_executesql: the statement's own @P1), or without one by
# a literal @Resource = N'...' in the text. A resource is compared exactly (case and all, as
# SQL Server compares it) after its first 255 characters, in the connection's current database.
# The call's value is answered as one result set of one int column RESULT and its DONE, as the
# SELECT @result AS RESULT after the EXEC gives it:
#   sp_getapplock      0  granted: the resource was free, or this connection holds it already (a
#                         session lock counts its references: once more each time)
#                      1  granted after waiting: never, as nothing waits
#                     -1  another connection holds it (a time-out of 0 does not wait)
#   sp_releaseapplock  0  released: one reference less, the lock freed at none
#                   -999  this connection does not hold it
#   either          -999  no resource, or a NULL one
# A call of the procedure itself by name in an RPC gets the value as its return status. When a
# connection ends, in whatever way (the client closes it, the server drops it, a malformed
# request), every lock it holds is freed before its socket closes.
# A statement whose text holds "sys.dm_tran_locks" is answered from the same locks, as SQL
# Server answers the program's look-up of who holds one (the TOP 1 of the locks of other sessions
# whose resource_description, "0:[<the resource's first 32 characters>]:(<hash>)", holds the
# first parameter, or a literal CHARINDEX(N'...', ...), without regard to case): no row when none
# is held elsewhere, else one row of LOGIN_NAME nvarchar(128) (the holder's login), HOST_NAME
# nvarchar(128) (the host name its LOGIN7 sent), SINCE varchar(19) (its login time,
# "yyyy-mm-dd hh:mm:ss", local time) and HOLDER varchar(128) (its CONTEXT_INFO, padded with zero
# bytes to 128, or NULL when unset). A granted sp_getapplock whose statement also names
# CONTEXT_INFO (as "IF @result >= 0 ... SET CONTEXT_INFO" from its second parameter) sets the
# session's CONTEXT_INFO to that parameter's text, at most 128 characters. A reply that "statements_by_user" gives that statement
# for the asking user comes first (to refuse it, as SQL Server refuses a login without VIEW
# SERVER STATE); a general one in "statements" does not.
#
# The log has one JSON object per line, written before the request is answered: "kind" is
# prelogin ("encryption": the client's value, "answer": the server's, "session": clear, login,
# full or refused), tls (the handshake: "outcome" ok or failed, "version", "cipher", "error"),
# login, batch, rpc, transaction ("request": begin, commit or rollback, "begin_new"), attention
# or closed (a connection that ended holding application locks: "applocks", each
# {"database", "resource", "references"} it still had, all freed). Every line gives "connection" (numbered from 1 in the order of acceptance), and
# the lines of batch, rpc, transaction and attention give "user", the user name the
# connection logged in with ("" before a login). Rpc requests give "proc" (name), "proc_id",
# "text", "handle", "param_defs", "params" (the statement's own parameters) and "system_params"
# (those of sp_executesql/sp_prepare/...), each parameter as {"name", "type", "size", "value"}
# with text as text, integers as numbers, decimals as exact strings and NULL as null. A lock call
# (batch or rpc, "reply": "applock") gives "applock": {"call" (sp_getapplock or
# sp_releaseapplock), "database", "resource", "result" (the value returned), "held" (the
# references the connection holds on it after the call)}, written as the call takes effect, so
# the log has the calls in their order; a look-up of a holder ("reply": "lock holder") gives
# "lock_holder": {"pattern", "connection" (the holder's, or null)}. A login
# gives "user" (as sent), "database", "integrated", "tds_version", "packet_size", "known_user"
# (a login of that name exists), "password_matched" (the password is that login's, or for an
# unknown user that of any login), "password_length" and "outcome" (ok, or "error <number>") -
# the password itself is never written anywhere.

import argparse
import decimal
import json
import os
import re
import select
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import traceback
import zlib

# Packet types
PKT_BATCH = 0x01
PKT_RPC = 0x03
PKT_REPLY = 0x04
PKT_ATTENTION = 0x06
PKT_LOGIN7 = 0x10
PKT_SSPI = 0x11
PKT_PRELOGIN = 0x12
PKT_TRANSACTION = 0x0E
STATUS_EOM = 0x01
MAX_PACKET = 32767

# PRELOGIN ENCRYPTION values
ENCRYPT_OFF, ENCRYPT_ON, ENCRYPT_NOT_SUP, ENCRYPT_REQ = 0, 1, 2, 3
TLS_RECORD_HEADER = 5  # content type, version, length (big endian)

# Tokens
TOK_COLMETADATA = 0x81
TOK_ERROR = 0xAA
TOK_INFO = 0xAB
TOK_RETURNVALUE = 0xAC
TOK_LOGINACK = 0xAD
TOK_ROW = 0xD1
TOK_ENVCHANGE = 0xE3
TOK_DONE = 0xFD
TOK_DONEPROC = 0xFE
TOK_DONEINPROC = 0xFF
TOK_RETURNSTATUS = 0x79

DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_COUNT = 0x10
DONE_ATTN = 0x20

CMD_SELECT = 0xC1

# Data types
T_NULL = 0x1F
T_INT1, T_BIT, T_INT2, T_INT4, T_DATETIM4, T_FLT4, T_MONEY, T_DATETIME, T_FLT8 = (
    0x30, 0x32, 0x34, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E)
T_MONEY4, T_INT8 = 0x7A, 0x7F
T_GUID, T_INTN, T_DECIMAL, T_NUMERIC, T_BITN, T_DECIMALN, T_NUMERICN = (
    0x24, 0x26, 0x37, 0x3F, 0x68, 0x6A, 0x6C)
T_FLTN, T_MONEYN, T_DATETIMN = 0x6D, 0x6E, 0x6F
T_DATEN, T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN = 0x28, 0x29, 0x2A, 0x2B
T_CHAR, T_VARCHAR, T_BINARY, T_VARBINARY = 0x2F, 0x27, 0x2D, 0x25
T_BIGVARBIN, T_BIGVARCHAR, T_BIGBINARY, T_BIGCHAR = 0xA5, 0xA7, 0xAD, 0xAF
T_NVARCHAR, T_NCHAR = 0xE7, 0xEF
T_TEXT, T_IMAGE, T_NTEXT = 0x23, 0x22, 0x63

TYPE_NAMES = {
    T_NULL: "NULL", T_INT1: "INT1", T_BIT: "BIT", T_INT2: "INT2", T_INT4: "INT4",
    T_DATETIM4: "DATETIM4", T_FLT4: "FLT4", T_MONEY: "MONEY", T_DATETIME: "DATETIME",
    T_FLT8: "FLT8", T_MONEY4: "MONEY4", T_INT8: "INT8", T_GUID: "GUID", T_INTN: "INTN",
    T_DECIMAL: "DECIMAL", T_NUMERIC: "NUMERIC", T_BITN: "BITN", T_DECIMALN: "DECIMALN",
    T_NUMERICN: "NUMERICN", T_FLTN: "FLTN", T_MONEYN: "MONEYN", T_DATETIMN: "DATETIMN",
    T_DATEN: "DATEN", T_TIMEN: "TIMEN", T_DATETIME2N: "DATETIME2N",
    T_DATETIMEOFFSETN: "DATETIMEOFFSETN", T_CHAR: "CHAR", T_VARCHAR: "VARCHAR",
    T_BINARY: "BINARY", T_VARBINARY: "VARBINARY", T_BIGVARBIN: "BIGVARBINARY",
    T_BIGVARCHAR: "BIGVARCHAR", T_BIGBINARY: "BIGBINARY", T_BIGCHAR: "BIGCHAR",
    T_NVARCHAR: "NVARCHAR", T_NCHAR: "NCHAR", T_TEXT: "TEXT", T_IMAGE: "IMAGE",
    T_NTEXT: "NTEXT",
}
FIXED_SIZES = {T_NULL: 0, T_INT1: 1, T_BIT: 1, T_INT2: 2, T_INT4: 4, T_DATETIM4: 4, T_FLT4: 4,
               T_MONEY: 8, T_DATETIME: 8, T_FLT8: 8, T_MONEY4: 4, T_INT8: 8}

# RPC procedures the client may name by number (ProcID)
PROC_NAMES = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
              5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
              8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare",
              12: "sp_execute", 13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}

TDS_VERSIONS = {0x70000000: "7.0", 0x71000000: "7.1", 0x71000001: "7.1", 0x72090002: "7.2",
                0x730A0003: "7.3", 0x730B0003: "7.3", 0x74000004: "7.4"}

SERVER_NAME = "TDSTEST"
# Chinese_Taiwan_Stroke_CI_AS: LCID 0x0404, case-, kana- and width-insensitive, SortId 0.
# FreeTDS turns LCID 0x0404 into CP950 for every VARCHAR that carries this collation.
COLLATION_CP950 = bytes([0x04, 0x04, 0xD0, 0x00, 0x00])
CODE_PAGES_BY_LCID = {0x0404: "cp950", 0x0C04: "cp950", 0x1404: "cp950", 0x0804: "gb18030",
                      0x0411: "cp932", 0x0412: "cp949", 0x0409: "cp1252"}
CODE_PAGES_BY_SORT_ID = {30: "cp437", 40: "cp850", 50: "cp1252", 51: "cp1252", 52: "cp1252",
                         53: "cp1252", 54: "cp1252", 55: "cp850", 56: "cp850", 57: "cp850"}

MAX_REQUEST = 64 * 1024 * 1024  # larger requests are taken for a broken client


class ProtocolError(Exception):
    pass


class ClientGone(Exception):
    pass


class ScriptError(Exception):
    pass


def normalise(text):
    return " ".join(text.split())


def ucs2(text):
    return text.encode("utf-16-le")


def b_varchar(text):
    data = ucs2(text)
    if len(data) // 2 > 255:
        raise ScriptError("name longer than 255 characters: %r" % text[:40])
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = ucs2(text)
    return struct.pack("<H", len(data) // 2) + data


def code_page(collation):
    if len(collation) != 5:
        return "cp1252"
    lcid = int.from_bytes(collation[0:3], "little") & 0xFFFFF
    sort_id = collation[4]
    if sort_id:
        return CODE_PAGES_BY_SORT_ID.get(sort_id, "cp1252")
    return CODE_PAGES_BY_LCID.get(lcid, "cp1252")


# ----------------------------------------------------------------------------------------------
# Reading requests

class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def left(self):
        return len(self.data) - self.pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ProtocolError("request ends early (needs %d bytes at %d of %d)"
                                % (n, self.pos, len(self.data)))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self, chars):
        return self.take(chars * 2).decode("utf-16-le", errors="replace")


def skip_all_headers(r):
    # ALL_HEADERS: total length including itself; TDS 7.2 and later always send it.
    total = r.unpack("<I")
    if total < 4 or total - 4 > r.left():
        raise ProtocolError("bad ALL_HEADERS length %d" % total)
    r.take(total - 4)


def decimal_text(sign, magnitude, scale):
    """The exact text of a DECIMALN value (sign byte 1 = positive), every place of the scale."""
    digits = str(magnitude).rjust(scale + 1, "0")
    text = digits[:len(digits) - scale] + ("." + digits[len(digits) - scale:] if scale else "")
    return ("-" if not sign and magnitude else "") + text


def scaled_integer(value, scale):
    """`value` (an exact decimal text or number) times 10**scale, when that is whole."""
    d = decimal.Decimal(str(value))  # exact: building from text never rounds
    if not d.is_finite():
        raise ValueError("not a finite number")
    sign, digits, exponent = d.as_tuple()
    magnitude = int("".join(map(str, digits)) or "0")
    shift = exponent + scale
    if shift >= 0:
        magnitude *= 10 ** shift
    else:
        magnitude, rest = divmod(magnitude, 10 ** -shift)
        if rest:
            raise ValueError("more than %d decimals" % scale)
    return -magnitude if sign else magnitude


def read_type_info(r):
    """TYPE_INFO of a parameter: (type, info dict)."""
    t = r.u8()
    info = {"type": t}
    if t in FIXED_SIZES:
        info["size"] = FIXED_SIZES[t]
    elif t in (T_INTN, T_BITN, T_FLTN, T_MONEYN, T_DATETIMN, T_GUID, T_CHAR, T_VARCHAR,
               T_BINARY, T_VARBINARY):
        info["size"] = r.u8()
    elif t in (T_DECIMALN, T_NUMERICN, T_DECIMAL, T_NUMERIC):
        info["size"] = r.u8()
        info["precision"] = r.u8()
        info["scale"] = r.u8()
    elif t == T_DATEN:
        info["size"] = 3
    elif t in (T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN):
        info["scale"] = r.u8()
    elif t in (T_BIGVARCHAR, T_BIGCHAR, T_NVARCHAR, T_NCHAR):
        info["size"] = r.unpack("<H")
        info["collation"] = r.take(5)
    elif t in (T_BIGVARBIN, T_BIGBINARY):
        info["size"] = r.unpack("<H")
    elif t in (T_TEXT, T_NTEXT):
        info["size"] = r.unpack("<I")
        info["collation"] = r.take(5)
    elif t == T_IMAGE:
        info["size"] = r.unpack("<I")
    else:
        raise ProtocolError("unsupported parameter type 0x%02X" % t)
    return t, info


def read_plp(r):
    total = r.unpack("<Q")
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    chunks = []
    while True:
        n = r.unpack("<I")
        if n == 0:
            break
        chunks.append(r.take(n))
    return b"".join(chunks)


def read_value(r, t, info):
    """A parameter value as JSON-ready data."""
    if t in FIXED_SIZES:
        raw = r.take(FIXED_SIZES[t])
        return fixed_value(t, raw)
    if t in (T_BIGVARCHAR, T_BIGCHAR, T_NVARCHAR, T_NCHAR, T_BIGVARBIN, T_BIGBINARY):
        if info["size"] == 0xFFFF:
            raw = read_plp(r)
        else:
            n = r.unpack("<H")
            raw = None if n == 0xFFFF else r.take(n)
        if raw is None:
            return None
        if t in (T_NVARCHAR, T_NCHAR):
            return raw.decode("utf-16-le", errors="replace")
        if t in (T_BIGVARCHAR, T_BIGCHAR):
            return raw.decode(code_page(info["collation"]), errors="replace")
        return raw.hex()
    if t in (T_TEXT, T_NTEXT, T_IMAGE):
        # In a request the value is its length and the bytes: no text pointer.
        n = r.unpack("<I")
        if n == 0xFFFFFFFF:
            return None
        raw = r.take(n)
        if t == T_NTEXT:
            return raw.decode("utf-16-le", errors="replace")
        if t == T_TEXT:
            return raw.decode(code_page(info["collation"]), errors="replace")
        return raw.hex()
    # Byte-length values
    n = r.u8()
    if n == 0:
        return None
    raw = r.take(n)
    if t == T_INTN:
        if n not in (1, 2, 4, 8):
            raise ProtocolError("INTN of %d bytes" % n)
        return int.from_bytes(raw, "little", signed=(n != 1))
    if t == T_BITN:
        return bool(raw[0])
    if t == T_FLTN:
        return struct.unpack("<f" if n == 4 else "<d", raw)[0]
    if t in (T_DECIMALN, T_NUMERICN, T_DECIMAL, T_NUMERIC):
        return decimal_text(raw[0], int.from_bytes(raw[1:], "little"), info["scale"])
    if t == T_MONEYN:
        return fixed_value(T_MONEY if n == 8 else T_MONEY4, raw)
    if t in (T_CHAR, T_VARCHAR):
        return raw.decode("cp1252", errors="replace")
    return raw.hex()


def fixed_value(t, raw):
    if t == T_NULL:
        return None
    if t in (T_INT1,):
        return raw[0]
    if t == T_BIT:
        return bool(raw[0])
    if t in (T_INT2, T_INT4, T_INT8):
        return int.from_bytes(raw, "little", signed=True)
    if t == T_FLT4:
        return struct.unpack("<f", raw)[0]
    if t == T_FLT8:
        return struct.unpack("<d", raw)[0]
    if t in (T_MONEY, T_MONEY4):
        if t == T_MONEY:
            high, low = struct.unpack("<iI", raw)
            value = (high << 32) | low
        else:
            value = struct.unpack("<i", raw)[0]
        return decimal_text(1 if value >= 0 else 0, abs(value), 4)
    return raw.hex()


def read_rpc_params(r):
    params = []
    while r.left() > 0 and r.data[r.pos] not in (0x80, 0xFF, 0xFE):
        name = r.text(r.u8())
        status = r.u8()
        t, info = read_type_info(r)
        value = read_value(r, t, info)
        param = {"name": name, "type": TYPE_NAMES.get(t, "0x%02X" % t), "size": info.get("size"),
                 "value": value}
        if "precision" in info:
            param["precision"] = info["precision"]
        if "scale" in info:
            param["scale"] = info["scale"]
        if "collation" in info:
            param["collation"] = info["collation"].hex()
        if status & 0x01:
            param["output"] = True
        params.append(param)
    return params


def read_rpc_requests(payload):
    r = Reader(payload)
    skip_all_headers(r)
    requests = []
    while True:
        name_length = r.unpack("<H")
        if name_length == 0xFFFF:
            proc_id = r.unpack("<H")
            name = PROC_NAMES.get(proc_id, "proc#%d" % proc_id)
        else:
            proc_id = None
            name = r.text(name_length)
        r.unpack("<H")  # option flags
        requests.append({"proc": name, "proc_id": proc_id, "params": read_rpc_params(r)})
        if r.left() == 0:
            return requests
        r.u8()  # batch separator


# ----------------------------------------------------------------------------------------------
# Writing replies

def token_done(token, status, count=0, cmd=0):
    return struct.pack("<BHHQ", token, status, cmd, count)


def token_message(token, number, state, severity, message, proc="", line=1):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(message)
            + b_varchar(SERVER_NAME) + b_varchar(proc) + struct.pack("<i", line))
    return struct.pack("<BH", token, len(body)) + body


def token_envchange(kind, new, old):
    if kind == 7:
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    else:
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", TOK_ENVCHANGE, len(body)) + body


def token_envchange_bytes(kind, new, old):
    # Transaction changes (8 begin, 9 commit, 10 rollback) carry B_VARBYTE values.
    body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    return struct.pack("<BH", TOK_ENVCHANGE, len(body)) + body


def token_loginack(version_bytes):
    body = (bytes([1]) + version_bytes + b_varchar("Microsoft SQL Server")
            + bytes([15, 0, 0x07, 0xD0]))
    return struct.pack("<BH", TOK_LOGINACK, len(body)) + body


def token_returnvalue_int(name, ordinal, value):
    body = (struct.pack("<H", ordinal) + b_varchar(name) + bytes([0x01])
            + struct.pack("<IH", 0, 0) + bytes([T_INTN, 4, 4]) + struct.pack("<i", value))
    return bytes([TOK_RETURNVALUE]) + body


class Column:
    def __init__(self, described):
        if not isinstance(described, dict) or "type" not in described:
            raise ScriptError("a column needs a type: %r" % (described,))
        self.name = str(described.get("name", ""))
        kind = str(described["type"]).lower()
        self.kind = kind
        if kind in ("tinyint", "smallint", "int", "bigint"):
            self.size = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}[kind]
            self.info = bytes([T_INTN, self.size])
        elif kind in ("decimal", "numeric"):
            self.precision = int(described.get("precision", 18))
            self.scale = int(described.get("scale", 0))
            if not 1 <= self.precision <= 38 or not 0 <= self.scale <= self.precision:
                raise ScriptError("bad precision/scale for column %s" % self.name)
            self.size = 5 if self.precision <= 9 else 9 if self.precision <= 19 else \
                13 if self.precision <= 28 else 17
            self.info = bytes([T_DECIMALN if kind == "decimal" else T_NUMERICN, self.size,
                               self.precision, self.scale])
        elif kind == "float":
            self.info = bytes([T_FLTN, 8])
        elif kind == "nvarchar":
            self.size = int(described.get("size", 50))
            if not 1 <= self.size <= 4000:
                raise ScriptError("nvarchar size must be 1..4000")
            self.info = bytes([T_NVARCHAR]) + struct.pack("<H", self.size * 2) + COLLATION_CP950
        elif kind == "varchar":
            self.size = int(described.get("size", 50))
            if not 1 <= self.size <= 8000:
                raise ScriptError("varchar size must be 1..8000")
            self.info = bytes([T_BIGVARCHAR]) + struct.pack("<H", self.size) + COLLATION_CP950
        else:
            raise ScriptError("unknown column type %r" % kind)

    def metadata(self):
        # UserType, Flags (nullable), TYPE_INFO, ColName
        return struct.pack("<IH", 0, 0x0001) + self.info + b_varchar(self.name)

    def value(self, v):
        k = self.kind
        if k in ("tinyint", "smallint", "int", "bigint"):
            if v is None:
                return b"\x00"
            if isinstance(v, bool) or not isinstance(v, int):
                raise ScriptError("column %s wants an integer, not %r" % (self.name, v))
            try:
                return bytes([self.size]) + v.to_bytes(self.size, "little", signed=(k != "tinyint"))
            except OverflowError:
                raise ScriptError("%r does not fit column %s" % (v, self.name))
        if k in ("decimal", "numeric"):
            if v is None:
                return b"\x00"
            if isinstance(v, bool):
                raise ScriptError("column %s wants a decimal, not %r" % (self.name, v))
            try:
                scaled = scaled_integer(v, self.scale)
            except (decimal.InvalidOperation, ValueError) as e:
                raise ScriptError("column %s cannot hold %r: %s" % (self.name, v, e))
            magnitude = abs(scaled)
            if magnitude >= 10 ** self.precision:
                raise ScriptError("%s does not fit decimal(%d,%d)" % (v, self.precision, self.scale))
            return bytes([self.size, 0 if scaled < 0 else 1]) + magnitude.to_bytes(
                self.size - 1, "little")
        if k == "float":
            if v is None:
                return b"\x00"
            return b"\x08" + struct.pack("<d", float(v))
        if v is None:
            return b"\xff\xff"
        if not isinstance(v, str):
            raise ScriptError("column %s wants a text, not %r" % (self.name, v))
        if k == "nvarchar":
            data = ucs2(v)
            if len(data) > self.size * 2:
                raise ScriptError("%r is longer than nvarchar(%d)" % (v, self.size))
        else:
            try:
                data = v.encode("cp950")
            except UnicodeEncodeError:
                raise ScriptError("%r has characters outside code page 950" % v)
            if len(data) > self.size:
                raise ScriptError("%r is longer than varchar(%d) in code page 950" % (v, self.size))
        return struct.pack("<H", len(data)) + data


def result_tokens(described, done_token, more):
    """COLMETADATA, ROWs and the DONE of one result set."""
    if not isinstance(described, dict) or not isinstance(described.get("columns"), list):
        raise ScriptError("a result needs a list of columns")
    columns = [Column(c) for c in described["columns"]]
    rows = described.get("rows", [])
    out = [metadata_token(columns)]
    for row in rows:
        if not isinstance(row, list) or len(row) != len(columns):
            raise ScriptError("row %r does not have %d values" % (row, len(columns)))
        out.append(bytes([TOK_ROW]) + b"".join(c.value(v) for c, v in zip(columns, row)))
    out.append(token_done(done_token, DONE_COUNT | (DONE_MORE if more else 0), len(rows), CMD_SELECT))
    return b"".join(out)


def metadata_token(columns):
    return (bytes([TOK_COLMETADATA]) + struct.pack("<H", len(columns))
            + b"".join(c.metadata() for c in columns))


# ----------------------------------------------------------------------------------------------
# The script

class Script:
    def __init__(self, path, latency_ms):
        self.path = path
        self.default_latency = latency_ms
        self.lock = threading.Lock()
        self.stamp = None
        self.data = {}
        self.statements = {}
        self.statements_by_user = {}
        self.calls = {}
        self.error = None
        self.tls_context = None

    def refresh(self):
        with self.lock:
            try:
                st = os.stat(self.path)
                stamp = (st.st_ino, st.st_size, st.st_mtime_ns)
            except FileNotFoundError:
                stamp = None
            if stamp == self.stamp:
                return
            self.stamp = stamp
            self.calls = {}
            self.error = None
            self.tls_context = None
            self.data, self.statements, self.statements_by_user = {}, {}, {}
            if stamp is None:
                return
            try:
                with open(self.path, encoding="utf-8") as f:
                    data = json.load(f)
                if not isinstance(data, dict):
                    raise ValueError("the script is not a JSON object")
                statements = data.get("statements", {})
                if not isinstance(statements, dict):
                    raise ValueError("\"statements\" is not an object")
                by_user = data.get("statements_by_user", {})
                if not isinstance(by_user, dict) or not all(isinstance(v, dict)
                                                            for v in by_user.values()):
                    raise ValueError("\"statements_by_user\" is not an object of objects")
                logins = data.get("logins", [])
                if not isinstance(logins, list) or not all(isinstance(l, dict) for l in logins):
                    raise ValueError("\"logins\" is not a list of objects")
                self.data = data
                self.statements = {normalise(k): v for k, v in statements.items()}
                self.statements_by_user = {user: {normalise(k): v for k, v in mine.items()}
                                           for user, mine in by_user.items()}
            except (OSError, ValueError) as e:
                self.error = "tds_server: the script %s cannot be read: %s" % (self.path, e)
                log_stderr(self.error)

    def latency(self):
        with self.lock:
            value = self.data.get("latency_ms", self.default_latency)
        try:
            return max(0.0, float(value)) / 1000.0
        except (TypeError, ValueError):
            return 0.0

    def logins(self):
        """The accepted logins: "logins", else the one "login", else sa with an empty password."""
        with self.lock:
            logins = self.data.get("logins")
            if not isinstance(logins, list):
                login = self.data.get("login", {})
                logins = [login if isinstance(login, dict) else {}]
        return logins

    def login_of(self, user):
        """The login named `user` (names compared exactly), or None."""
        for login in self.logins():
            if str(login.get("user", "sa")) == user:
                return login
        return None

    def encryption(self):
        """The encryption mode, and for "login" and "full" the TLS context with the server's
        certificate (made once per version of the script)."""
        with self.lock:
            settings = self.data.get("encryption", {})
            if not isinstance(settings, dict):
                raise ScriptError("\"encryption\" is not an object")
            mode = settings.get("mode", "none")
            if mode not in ("none", "login", "full"):
                raise ScriptError("unknown encryption mode %r" % (mode,))
            if mode == "none":
                return mode, None
            if self.tls_context is None:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.minimum_version = ssl.TLSVersion.TLSv1_2
                context.maximum_version = ssl.TLSVersion.TLSv1_2
                certificate, key = settings.get("certificate"), settings.get("key")
                try:
                    context.load_cert_chain(certificate, key)
                except (OSError, ssl.SSLError, TypeError) as e:
                    raise ScriptError("the certificate %r and key %r cannot be loaded: %s"
                                      % (certificate, key, e))
                self.tls_context = context
            return mode, self.tls_context

    def key(self, text, user):
        """The script's key for a statement text asked by `user`, or None: (user, text) for a
        reply of that user's own, else (None, text) for the general one."""
        n = normalise(text)
        unmarked = re.sub(r"@P\d+\b", "?", n)
        with self.lock:
            for owner, statements in ((user, self.statements_by_user.get(user, {})),
                                      (None, self.statements)):
                for candidate in (n, unmarked):
                    if candidate in statements:
                        return owner, candidate
        return None

    def reply(self, key, consume):
        """The reply for the next run of a statement; `consume` moves its sequence on (each
        user's replies have sequences of their own)."""
        owner, text = key
        with self.lock:
            entry = (self.statements if owner is None else self.statements_by_user[owner])[text]
            replies = entry if isinstance(entry, list) else [entry]
            if not replies:
                return {}
            n = self.calls.get(key, 0)
            if consume:
                self.calls[key] = n + 1
            reply = replies[min(n, len(replies) - 1)]
        if not isinstance(reply, dict):
            raise ScriptError("a reply must be an object: %r" % (reply,))
        return reply


# ----------------------------------------------------------------------------------------------
# Logging

LOG_LOCK = threading.Lock()
LOG_FILE = None


def log_stderr(message):
    with LOG_LOCK:
        sys.stderr.write(message.rstrip("\n") + "\n")
        sys.stderr.flush()


def log_request(entry):
    line = json.dumps(entry, ensure_ascii=False)
    with LOG_LOCK:
        LOG_FILE.write(line + "\n")
        LOG_FILE.flush()


# ----------------------------------------------------------------------------------------------
# Application locks

# sp_getapplock and sp_releaseapplock, in whatever statement names them, and the look-up of a
# lock's holder in sys.dm_tran_locks.
APPLOCK_CALL = re.compile(r"sp_(get|release)applock", re.I)
LOCK_VIEW = re.compile(r"sys\.dm_tran_locks", re.I)
RESOURCE_LITERAL = re.compile(r"@Resource\s*=\s*N?'((?:[^']|'')*)'", re.I)
CHARINDEX_LITERAL = re.compile(r"charindex\s*\(\s*N?'((?:[^']|'')*)'", re.I)
APPLOCK_COLUMNS = [{"name": "RESULT", "type": "int"}]
HOLDER_COLUMNS = [{"name": "LOGIN_NAME", "type": "nvarchar", "size": 128},
                  {"name": "HOST_NAME", "type": "nvarchar", "size": 128},
                  {"name": "SINCE", "type": "varchar", "size": 19},
                  {"name": "HOLDER", "type": "varchar", "size": 128}]
CONTEXT_INFO = re.compile(r"context_info", re.I)


def applock_call(text):
    """"sp_getapplock" or "sp_releaseapplock", whichever `text` names first, or None."""
    found = APPLOCK_CALL.search(text)
    return None if found is None else "sp_%sapplock" % found.group(1).lower()


def statement_argument(params, name, literal, text):
    """A call's argument: the parameter of that name, else the statement's first parameter, else
    the quoted literal `literal` finds in the text; None when there is none (or it is NULL)."""
    for p in params:
        if name is not None and p["name"].lower() == name.lower():
            return p["value"]
    if params:
        return params[0]["value"]
    found = literal.search(text)
    return found.group(1).replace("''", "'") if found else None


class AppLocks:
    """The exclusive session locks of every connection, server-wide, as SQL Server keeps them: a
    lock is a resource name (compared exactly, at most 255 characters) in a database (the
    connection's current one); its holder may take it again, each time one reference more, and
    frees it when it has released every reference or when its connection ends."""

    def __init__(self):
        self.lock = threading.Lock()
        # (database in lower case, resource) -> [connection, references, database as named]
        self.held = {}

    def call(self, connection, call, resource, entry):
        """sp_getapplock (Exclusive, Session, @LockTimeout = 0) or sp_releaseapplock: its return
        value. The request is logged while the table is held, so the log has the calls in the
        order they took effect."""
        database = connection.database
        with self.lock:
            if resource is None:
                result, references = -999, 0  # a call SQL Server refuses: no resource
            else:
                resource = str(resource)[:255]
                key = (database.lower(), resource)
                holder = self.held.get(key)
                mine = holder is not None and holder[0] is connection
                if call == "sp_getapplock":
                    if holder is None:
                        holder = self.held[key] = [connection, 0, database]
                        mine = True
                    if mine:
                        holder[1] += 1
                        result, references = 0, holder[1]
                    else:
                        result, references = -1, 0  # held elsewhere; a time-out of 0 never waits
                elif mine:
                    holder[1] -= 1
                    references = holder[1]
                    if not references:
                        del self.held[key]
                    result = 0
                else:
                    result, references = -999, 0  # not held by this connection
            entry["applock"] = {"call": call, "database": database, "resource": resource,
                                "result": result, "held": references}
            entry["reply"] = "applock"
            log_request(entry)
        return result

    def holder(self, connection, pattern, entry):
        """The first lock of another connection whose sys.dm_tran_locks resource_description
        ("0:[<the resource's first 32 characters>]:(<hash>)") holds `pattern`, compared without
        regard to case as CHARINDEX does in a case-insensitive collation: its holder's login,
        host and login time, or None. A NULL or empty pattern finds nothing."""
        with self.lock:
            found = None
            for (_database, resource), (owner, _references, _named) in self.held.items():
                description = "0:[%s]:(%08x)" % (resource[:32],
                                                  zlib.crc32(resource.encode("utf-16-le")))
                if owner is not connection and pattern and \
                        str(pattern).casefold() in description.casefold():
                    found = owner
                    break
            entry["lock_holder"] = {"pattern": pattern,
                                    "connection": found.number if found else None}
            entry["reply"] = "lock holder"
            log_request(entry)
        if found is None:
            return None
        # CONTEXT_INFO as CAST(... AS varchar(128)) gives it: padded with zero bytes, NULL unset.
        context = found.context_info
        return [found.user, found.host, found.login_time,
                None if context is None else context + "\0" * (128 - len(context.encode("latin-1", "replace")))]

    def end(self, connection):
        """Frees every lock of a connection that has ended, and logs what it held."""
        with self.lock:
            freed = [{"database": database, "resource": key[1], "references": references}
                     for key, (owner, references, database) in self.held.items()
                     if owner is connection]
            if not freed:
                return
            self.held = {key: holder for key, holder in self.held.items()
                         if holder[0] is not connection}
            log_request({"kind": "closed", "connection": connection.number,
                         "user": connection.user, "applocks": freed})


APPLOCKS = AppLocks()


# ----------------------------------------------------------------------------------------------
# One connection

class Cancelled(Exception):
    pass


class Dropped(Exception):
    pass


def negotiate_encryption(mode, client):
    """The server's ENCRYPTION answer to the client's value and what the session becomes:
    "clear", "login" (only the LOGIN7 inside TLS), "full", or "refused" (the connection is
    closed after the answer)."""
    if mode == "none":
        return ENCRYPT_NOT_SUP, "clear"
    if client == ENCRYPT_NOT_SUP:
        return (ENCRYPT_REQ, "refused") if mode == "full" else (ENCRYPT_NOT_SUP, "clear")
    if mode == "login":
        return ENCRYPT_OFF, "login"
    return (ENCRYPT_ON if client == ENCRYPT_ON else ENCRYPT_REQ), "full"


class Tls:
    """A server-side TLS session over memory buffers: the connection moves the records."""

    def __init__(self, context):
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.session = context.wrap_bio(self.incoming, self.outgoing, server_side=True)


class Connection:
    def __init__(self, sock, number, script, received=None):
        self.sock = sock
        self.received = received  # the file every byte from the client is appended to
        self.tls = None            # the TLS session the TDS packets travel in, once there is one
        self.tls_single_packet = False  # TLS ends after the next packet (the LOGIN7)
        self.plain = bytearray()   # decrypted bytes not read yet
        self.number = number
        self.spid = 50 + number
        self.script = script
        self.packet_size = 4096
        self.packet_id = 0
        self.logged_in = False
        self.user = ""
        self.host = ""        # the client's host name, as its LOGIN7 gives it
        self.login_time = ""  # when the login succeeded, "yyyy-mm-dd hh:mm:ss" (local time)
        self.context_info = None  # what a granted lock call set as the session's CONTEXT_INFO
        self.database = "master"
        self.prepared = {}
        self.next_handle = 1
        self.current_text = None
        self.transaction_id = None
        self.transactions_begun = 0

    # -- the socket, and TLS over it

    def recv_raw(self, n):
        """Exactly n bytes from the socket, recorded as they arrive."""
        chunks = []
        while n > 0:
            chunk = self.sock.recv(n)
            if not chunk:
                raise ClientGone()
            if self.received is not None:
                self.received.write(chunk)
                self.received.flush()
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def read_tls_record(self):
        """Reads one whole TLS record from the socket (never more: after a login-only session
        the next bytes are clear TDS) and keeps what it decrypts to."""
        header = self.recv_raw(TLS_RECORD_HEADER)
        record = header + self.recv_raw(struct.unpack(">H", header[3:5])[0])
        self.tls.incoming.write(record)
        try:
            while True:
                data = self.tls.session.read(65536)
                if not data:
                    raise ClientGone()
                self.plain += data
        except ssl.SSLWantReadError:
            pass
        except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
            raise ClientGone()
        finally:
            self.flush_tls()

    def flush_tls(self):
        if self.tls.outgoing.pending:
            self.sock.sendall(self.tls.outgoing.read())

    def recv_exact(self, n):
        """Exactly n bytes of the TDS stream, decrypted when it travels inside TLS."""
        if self.tls is None:
            return self.recv_raw(n)
        while len(self.plain) < n:
            self.read_tls_record()
        data = bytes(self.plain[:n])
        del self.plain[:n]
        return data

    def start_tls(self, context):
        """The TLS handshake, carried as the payload of PRELOGIN packets both ways; True once the
        TDS packets travel inside TLS, False when the client gave up (the log says why)."""
        tls = Tls(context)
        entry = {"kind": "tls", "connection": self.number}
        try:
            while True:
                try:
                    tls.session.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    if tls.outgoing.pending:
                        self.send(tls.outgoing.read(), PKT_PRELOGIN)
                    kind, _status, payload = self.read_packet()
                    if kind != PKT_PRELOGIN:
                        raise ProtocolError("packet type 0x%02X inside the TLS handshake" % kind)
                    tls.incoming.write(payload)
        except (ssl.SSLError, ClientGone) as e:
            # What the server still has to say (its alert) goes out before the connection closes.
            if tls.outgoing.pending:
                try:
                    self.send(tls.outgoing.read(), PKT_PRELOGIN)
                except OSError:
                    pass
            entry.update(outcome="failed", error=str(e) if isinstance(e, ssl.SSLError)
                         else "the client closed the connection")
            log_request(entry)
            return False
        if tls.outgoing.pending:
            self.send(tls.outgoing.read(), PKT_PRELOGIN)
        entry.update(outcome="ok", version=tls.session.version(),
                     cipher=tls.session.cipher()[0])
        log_request(entry)
        self.tls = tls
        return True

    # -- packets

    def read_packet(self):
        header = self.recv_exact(8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        if length < 8 or length > MAX_PACKET:
            raise ProtocolError("packet length %d" % length)
        if kind not in (PKT_BATCH, PKT_RPC, PKT_ATTENTION, PKT_LOGIN7, PKT_SSPI, PKT_PRELOGIN,
                        0x07, 0x0E):
            raise ProtocolError("unknown packet type 0x%02X" % kind)
        payload = self.recv_exact(length - 8)
        if self.tls_single_packet:
            # The client dropped TLS after this packet, without closing it.
            if self.plain:
                raise ProtocolError("more than the login packet inside a login-only TLS session")
            self.tls, self.tls_single_packet = None, False
        return kind, status, payload

    def read_message(self):
        kind, status, payload = self.read_packet()
        parts = [payload]
        total = len(payload)
        while not status & STATUS_EOM:
            next_kind, status, payload = self.read_packet()
            if next_kind == PKT_ATTENTION:
                return PKT_ATTENTION, b""
            if next_kind != kind:
                raise ProtocolError("packet type changes inside a message (0x%02X, 0x%02X)"
                                    % (kind, next_kind))
            parts.append(payload)
            total += len(payload)
            if total > MAX_REQUEST:
                raise ProtocolError("request larger than %d bytes" % MAX_REQUEST)
        return kind, b"".join(parts)

    def send(self, payload, kind=PKT_REPLY):
        room = self.packet_size - 8
        pos = 0
        out = []
        while True:
            chunk = payload[pos:pos + room]
            pos += len(chunk)
            last = pos >= len(payload)
            self.packet_id = (self.packet_id + 1) % 256
            out.append(struct.pack(">BBHHBB", kind, STATUS_EOM if last else 0, len(chunk) + 8,
                                   self.spid, self.packet_id, 0) + chunk)
            if last:
                break
        if self.tls is None:
            self.sock.sendall(b"".join(out))
        else:
            self.tls.session.write(b"".join(out))
            self.flush_tls()

    def wait(self, seconds):
        """Waits, noticing an ATTENTION or a closed connection meanwhile."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            readable = bool(self.plain)
            if not readable:
                readable = bool(select.select([self.sock], [], [], min(left, 0.5))[0])
            if readable:
                kind, _status, _payload = self.read_packet()
                if kind == PKT_ATTENTION:
                    raise Cancelled()
                raise ProtocolError("a new request (type 0x%02X) before the answer" % kind)

    def silence(self):
        """Answers nothing more on this connection, as a server that has hung, until the client
        closes it."""
        while True:
            kind, _status, _payload = self.read_packet()
            if kind == PKT_ATTENTION:
                log_request({"kind": "attention", "connection": self.number, "user": self.user,
                             "text": self.current_text, "reply": "silent"})

    def answer(self, payload, delay=0.0):
        self.wait(self.script.latency() + delay)
        self.send(payload)

    # -- the session

    def run(self):
        try:
            while True:
                kind, payload = self.read_message()
                self.script.refresh()
                try:
                    self.dispatch(kind, payload)
                except Cancelled:
                    log_request({"kind": "attention", "connection": self.number, "user": self.user,
                                 "text": self.current_text})
                    self.send(token_done(TOK_DONE, DONE_ATTN))
                finally:
                    self.current_text = None
        except Dropped:
            pass
        except ClientGone:
            pass
        except (ConnectionError, OSError) as e:
            log_stderr("tds_server: connection %d: %s" % (self.number, e))
        except ProtocolError as e:
            log_stderr("tds_server: connection %d closed, malformed request: %s" % (self.number, e))
        except Exception:
            log_stderr("tds_server: connection %d closed after an internal error:\n%s"
                       % (self.number, traceback.format_exc()))
        finally:
            # The session is over however it ended: its locks go first, so that a client that
            # sees the connection closed finds them free.
            APPLOCKS.end(self)
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
            if self.received is not None:
                self.received.close()

    def dispatch(self, kind, payload):
        if kind == PKT_PRELOGIN:
            self.prelogin(payload)
        elif kind == PKT_LOGIN7:
            self.login(payload)
        elif kind == PKT_ATTENTION:
            # The answer had gone before the cancel arrived; it is still acknowledged.
            log_request({"kind": "attention", "connection": self.number, "user": self.user,
                         "text": None})
            self.send(token_done(TOK_DONE, DONE_ATTN))
        elif not self.logged_in:
            raise ProtocolError("request of type 0x%02X before the login" % kind)
        elif kind == PKT_BATCH:
            self.batch(payload)
        elif kind == PKT_RPC:
            self.rpc(payload)
        elif kind == PKT_TRANSACTION:
            self.transaction(payload)
        else:
            raise ProtocolError("unsupported request type 0x%02X" % kind)

    # -- login

    def prelogin(self, payload):
        options = {}
        pos = 0
        while True:
            if pos >= len(payload):
                raise ProtocolError("PRELOGIN without terminator")
            token = payload[pos]
            if token == 0xFF:
                break
            if pos + 5 > len(payload):
                raise ProtocolError("PRELOGIN option table ends early")
            offset, length = struct.unpack(">HH", payload[pos + 1:pos + 5])
            if offset + length > len(payload):
                raise ProtocolError("PRELOGIN option outside the packet")
            options[token] = payload[offset:offset + length]
            pos += 5
        version = options.get(0, b"")
        client_encryption = options[1][0] if options.get(1) else None
        try:
            mode, context = self.script.encryption()
        except ScriptError as e:
            log_stderr("tds_server: %s" % e)
            raise Dropped()
        # A client that names no encryption is taken for one that cannot encrypt.
        encryption, session = negotiate_encryption(
            mode, ENCRYPT_NOT_SUP if client_encryption is None else client_encryption)
        entry = {"kind": "prelogin", "connection": self.number,
                 "client_version": version[:4].hex() if version else None,
                 "encryption": client_encryption, "answer": encryption, "session": session}
        if options.get(4):
            entry["mars"] = options[4][0]
        log_request(entry)
        answer = [(0, bytes([15, 0, 0x07, 0xD0, 0, 0])),  # version 15.0.2000
                  (1, bytes([encryption])),
                  (2, b"\x00"),                            # instance: ok
                  (3, b""),                                # thread id
                  (4, b"\x00")]                            # no MARS
        table_length = len(answer) * 5 + 1
        table, data = b"", b""
        for token, value in answer:
            table += struct.pack(">BHH", token, table_length + len(data), len(value))
            data += value
        self.send(table + b"\xff" + data)
        if session == "refused":
            raise Dropped()
        if session in ("login", "full"):
            if not self.start_tls(context):
                raise Dropped()
            self.tls_single_packet = session == "login"

    def login(self, payload):
        if len(payload) < 94:
            raise ProtocolError("LOGIN7 of %d bytes" % len(payload))
        length, version, packet_size = struct.unpack("<III", payload[0:12])
        flags2 = payload[25]

        def field(at, raw=False):
            offset, count = struct.unpack("<HH", payload[at:at + 4])
            size = count if raw else count * 2
            if offset + size > len(payload):
                raise ProtocolError("LOGIN7 field at %d lies outside the record" % at)
            return payload[offset:offset + size]

        def text(at):
            return field(at).decode("utf-16-le", errors="replace")

        user = text(40)
        obfuscated = field(44)
        password = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in obfuscated)
        password = password.decode("utf-16-le", errors="replace")
        database = text(68)
        sspi = field(78, raw=True)
        sspi_length = len(sspi)
        if sspi_length == 0xFFFF and len(payload) >= 94:
            sspi_length = struct.unpack("<I", payload[90:94])[0]
        integrated = bool(flags2 & 0x80)
        tds_version = TDS_VERSIONS.get(version, "0x%08X" % version)

        account = self.script.login_of(user)
        if account is not None:
            password_matched = password == account.get("password", "")
            databases = account.get("databases")
        else:
            # An unknown user: whether the password is that of any login.
            password_matched = any(password == l.get("password", "") for l in self.script.logins())
            databases = None
        if integrated:
            outcome = "error 18452"
        elif account is None or not password_matched:
            outcome = "error 18456"
        elif database and isinstance(databases, list) and database.lower() not in [
                str(d).lower() for d in databases]:
            outcome = "error 4060"
        else:
            outcome = "ok"
        chosen_size = packet_size if 512 <= packet_size <= MAX_PACKET else 4096
        log_request({"kind": "login", "connection": self.number, "user": user,
                     "database": database, "integrated": integrated, "sspi_length": sspi_length,
                     "tds_version": tds_version, "packet_size": packet_size,
                     "known_user": account is not None,
                     "password_matched": password_matched, "password_length": len(password),
                     "app": text(48), "host": text(36), "language": text(64),
                     "outcome": outcome})
        del password, obfuscated

        if outcome == "error 18452":
            self.answer(token_message(TOK_ERROR, 18452, 1, 14,
                                      "Login failed. The login is from an untrusted domain and "
                                      "cannot be used with Integrated authentication.")
                        + token_done(TOK_DONE, DONE_ERROR))
            raise Dropped()
        if outcome == "error 18456":
            self.answer(token_message(TOK_ERROR, 18456, 1, 14,
                                      "Login failed for user '%s'." % user)
                        + token_done(TOK_DONE, DONE_ERROR))
            raise Dropped()
        if outcome == "error 4060":
            self.answer(token_message(TOK_ERROR, 4060, 1, 11,
                                      'Cannot open database "%s" requested by the login. '
                                      "The login failed." % database)
                        + token_message(TOK_ERROR, 18456, 1, 14, "Login failed for user '%s'." % user)
                        + token_done(TOK_DONE, DONE_ERROR))
            raise Dropped()

        self.user = user
        self.host = text(36)
        self.login_time = time.strftime("%Y-%m-%d %H:%M:%S")
        if database:
            self.database = database
        out = [token_envchange(1, self.database, "master"),
               token_message(TOK_INFO, 5701, 2, 0,
                             "Changed database context to '%s'." % self.database),
               token_envchange(7, COLLATION_CP950, b""),
               token_envchange(2, "us_english", ""),
               token_message(TOK_INFO, 5703, 1, 0, "Changed language setting to us_english."),
               token_loginack(struct.pack(">I", 0x74000004 if version == 0x74000004 else version)),
               token_envchange(4, str(chosen_size), "4096"),
               token_done(TOK_DONE, DONE_FINAL)]
        self.answer(b"".join(out))
        self.packet_size = chosen_size
        self.logged_in = True

    # -- statements

    # Transaction manager requests ([MS-TDS] 2.2.6.9): begin, commit and rollback, the last two
    # optionally beginning the next transaction at once. Each is answered with the ENVCHANGE of
    # the change (2.2.7.9, types 8, 9 and 10; the descriptor an 8-byte value) and a DONE.
    TM_REQUESTS = {5: "begin", 7: "commit", 8: "rollback"}

    def transaction(self, payload):
        r = Reader(payload)
        skip_all_headers(r)
        request = r.unpack("<H")
        name = self.TM_REQUESTS.get(request)
        if name is None:
            raise ProtocolError("unsupported transaction request %d" % request)
        begin_new = False
        if name == "begin":
            r.u8()  # isolation level
            r.take(r.u8())  # transaction name
        else:
            r.take(r.u8())  # transaction name
            if r.left() and r.u8() & 1:
                begin_new = True
        log_request({"kind": "transaction", "connection": self.number, "user": self.user,
                     "request": name, "begin_new": begin_new})
        out = b""
        if name == "begin":
            out += self.begin_transaction()
        else:
            old, self.transaction_id = self.transaction_id, None
            out += token_envchange_bytes(9 if name == "commit" else 10, b"", old or b"\0" * 8)
            if begin_new:
                out += self.begin_transaction()
        self.answer(out + token_done(TOK_DONE, 0))

    def begin_transaction(self):
        self.transactions_begun += 1
        self.transaction_id = struct.pack("<Q", (self.number << 32) | self.transactions_begun)
        return token_envchange_bytes(8, self.transaction_id, b"")

    def batch(self, payload):
        r = Reader(payload)
        skip_all_headers(r)
        if r.left() % 2:
            raise ProtocolError("SQL batch text of odd length")
        text = r.take(r.left()).decode("utf-16-le", errors="replace")
        self.current_text = text
        entry = {"kind": "batch", "connection": self.number, "user": self.user, "text": text}
        emulated = self.emulate(text, [], entry)
        if emulated is not None:
            self.answer(result_tokens(emulated, TOK_DONE, more=False))
            return
        key = self.script.key(text, self.user)
        if key is None:
            builtin = self.builtin(text)
            entry["reply"] = "builtin" if builtin is not None else "unknown"
            log_request(entry)
            if builtin is None:
                self.answer(self.unknown(text, TOK_DONE))
            else:
                self.answer(builtin)
            return
        reply = self.next_reply(key, entry)
        log_request(entry)
        self.reply(reply, final=lambda status, count=0, cmd=0: token_done(TOK_DONE, status, count, cmd),
                   inner=TOK_DONE)

    def emulated_columns(self, text):
        """The columns of a statement the server answers from its application locks, or None:
        a lock call, or a look-up of a lock's holder that this user has no scripted reply for."""
        if applock_call(text):
            return APPLOCK_COLUMNS
        if LOCK_VIEW.search(text):
            key = self.script.key(text, self.user)
            if key is None or key[0] is None:
                return HOLDER_COLUMNS
        return None

    def emulate(self, text, params, entry):
        """Runs a statement the server answers from its application locks, logging it: the
        result to send, or None for any other statement (not logged)."""
        columns = self.emulated_columns(text)
        if columns is None:
            return None
        if columns is APPLOCK_COLUMNS:
            result = APPLOCKS.call(self, applock_call(text),
                                   statement_argument(params, "@Resource", RESOURCE_LITERAL, text),
                                   entry)
            if result >= 0 and applock_call(text) == "sp_getapplock" and CONTEXT_INFO.search(text) \
                    and len(params) > 1 and params[1]["value"] is not None:
                self.context_info = str(params[1]["value"])[:128]
            return {"columns": columns, "rows": [[result]]}
        holder = APPLOCKS.holder(self, statement_argument(params, None, CHARINDEX_LITERAL, text),
                                 entry)
        return {"columns": columns, "rows": [holder] if holder else []}

    def next_reply(self, key, entry):
        try:
            reply = self.script.reply(key, consume=True)
        except ScriptError as e:
            reply = {"error": {"number": 50000, "severity": 16, "state": 1, "message": str(e)}}
        entry["reply"] = describe(reply)
        return reply

    def reply(self, reply, final, inner, before_final=b""):
        """Sends a scripted reply. `final(status, count, cmd)` makes the closing DONE or DONEPROC;
        results inside a procedure end with `inner` (DONEINPROC)."""
        delay = reply_delay(reply)
        if reply.get("drop"):
            self.wait(self.script.latency() + delay)
            raise Dropped()
        if reply.get("silent"):
            self.silence()
        try:
            body = self.reply_body(reply, final, inner, before_final)
        except ScriptError as e:
            log_stderr("tds_server: %s" % e)
            body = self.error_body({"number": 50000, "severity": 16, "state": 1,
                                    "message": "tds_server script: %s" % e},
                                   final, inner, before_final)
        self.answer(body, delay)

    def reply_body(self, reply, final, inner, before_final):
        if self.script.error:
            raise ScriptError(self.script.error)
        if "error" in reply:
            return self.error_body(reply["error"], final, inner, before_final)
        if "result" in reply:
            if inner == TOK_DONE:
                return result_tokens(reply["result"], TOK_DONE, more=False)
            return (result_tokens(reply["result"], inner, more=True) + before_final
                    + final(DONE_FINAL))
        if "rows_affected" in reply:
            count = int(reply["rows_affected"])
            if inner == TOK_DONE:
                return token_done(TOK_DONE, DONE_COUNT, count)
            return token_done(inner, DONE_COUNT | DONE_MORE, count) + before_final + final(DONE_FINAL)
        return before_final + final(DONE_FINAL)

    def error_body(self, error, final, inner, before_final):
        if not isinstance(error, dict):
            raise ScriptError("an error must be an object")
        message = token_message(TOK_ERROR, int(error.get("number", 50000)),
                                int(error.get("state", 1)), int(error.get("severity", 16)),
                                str(error.get("message", "")))
        if inner == TOK_DONE:
            return message + token_done(TOK_DONE, DONE_ERROR)
        return (message + token_done(inner, DONE_ERROR | DONE_MORE) + before_final
                + final(DONE_ERROR))

    def unknown(self, text, inner, final=None, before_final=b""):
        error = {"number": 208, "severity": 16, "state": 1,
                 "message": "Invalid object name: no reply is scripted for the statement "
                            "'%s'." % normalise(text)}
        if final is None:
            final = lambda status, count=0, cmd=0: token_done(TOK_DONE, status, count, cmd)
        return self.error_body(error, final, inner, before_final)

    # The statements the driver sends on its own, answered as a server would.
    BUILTIN_SPLIT = re.compile(r"\b(?=(?:set|select|use|if|commit|rollback|begin)\b)", re.I)

    def builtin(self, text, in_proc=False):
        """The answer to the statements the driver sends on its own, as a server gives it, or
        None when `text` holds anything else. Inside a procedure call (sp_prepexec...) each
        statement ends with DONEINPROC and the caller adds the DONEPROC."""
        pieces = [p.strip() for p in self.BUILTIN_SPLIT.split(normalise(text)) if p.strip()]
        # "IF @@TRANCOUNT > 0" belongs to the COMMIT or ROLLBACK after it.
        joined = []
        for piece in pieces:
            if joined and re.fullmatch(r"if @@trancount > 0", joined[-1], re.I):
                joined[-1] += " " + piece
            else:
                joined.append(piece)
        if not joined:
            return None
        out = []
        database = self.database
        for i, piece in enumerate(joined):
            last = i == len(joined) - 1
            token = TOK_DONEINPROC if in_proc else TOK_DONE
            more = DONE_MORE if in_proc or not last else 0
            words = piece.split(" ")
            head = words[0].lower()
            if head == "set" and len(words) >= 3:
                out.append(token_done(token, more))
            elif head == "select" and re.fullmatch(r"select @@\w+( ?, ?@@\w+)*", piece, re.I):
                values = [self.global_variable(n) for n in re.findall(r"@@(\w+)", piece)]
                if any(v is KeyError for v in values):
                    return None
                columns = [{"name": "", "type": "nvarchar", "size": max(1, len(v))}
                           if isinstance(v, str) else {"name": "", "type": "int"} for v in values]
                out.append(result_tokens({"columns": columns, "rows": [values]}, token,
                                         more=bool(more)))
            elif head == "use" and len(words) == 2:
                name = words[1].strip("[]")
                allowed = (self.script.login_of(self.user) or {}).get("databases")
                if isinstance(allowed, list) and name.lower() not in [str(d).lower() for d in allowed]:
                    out.append(token_message(TOK_ERROR, 911, 1, 16,
                                             "Database '%s' does not exist. Make sure that the name "
                                             "is entered correctly." % name)
                               + token_done(token, DONE_ERROR | more))
                else:
                    out.append(token_envchange(1, name, database)
                               + token_message(TOK_INFO, 5701, 2, 0,
                                               "Changed database context to '%s'." % name)
                               + token_done(token, more))
                    database = name
            elif re.fullmatch(r"select convert\(int, ?collationproperty\(.*'codepage'\)\) as codepage",
                              piece, re.I):
                # The code page of the database's collation: Chinese_Taiwan_Stroke_CI_AS's.
                out.append(result_tokens({"columns": [{"name": "CodePage", "type": "int"}],
                                          "rows": [[950]]}, token, more=bool(more)))
            elif re.fullmatch(r"(if @@trancount > 0 )?(commit|rollback|begin)"
                              r"( tran| transaction| work)?", piece, re.I):
                out.append(token_done(token, more))
            else:
                return None
        self.database = database
        return b"".join(out)

    def global_variable(self, name):
        values = {"spid": self.spid, "trancount": 0, "error": 0, "rowcount": 0,
                  "textsize": 2147483647, "max_precision": 38, "options": 5496,
                  "microsoftversion": 0x0F0007D0, "servername": SERVER_NAME,
                  "servicename": "MSSQLSERVER", "language": "us_english",
                  "version": "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) tds_server stand-in"}
        return values.get(name.lower(), KeyError)

    def rpc(self, payload):
        requests = read_rpc_requests(payload)
        # Several calls in one request share one answer, each ended by its DONEPROC.
        out = [self.one_rpc(request, last=(i == len(requests) - 1))
               for i, request in enumerate(requests)]
        self.answer(b"".join(out))

    def one_rpc(self, request, last):
        """Logs one procedure call and returns its answer."""
        proc, params = request["proc"], request["params"]
        name = proc.lower()
        entry = {"kind": "rpc", "connection": self.number, "user": self.user, "proc": proc,
                 "proc_id": request["proc_id"], "text": None, "handle": None, "param_defs": None}
        more = 0 if last else DONE_MORE

        def final(status, count=0, cmd=0):
            return token_done(TOK_DONEPROC, status | more, count, cmd)

        status_token = bytes([TOK_RETURNSTATUS]) + struct.pack("<i", 0)
        system, user = [], params
        if name == "sp_executesql":
            system, user = params[:2], params[2:]
            if not system or not isinstance(system[0]["value"], str):
                raise ProtocolError("sp_executesql without a statement")
            text = system[0]["value"]
            entry["param_defs"] = system[1]["value"] if len(system) > 1 else None
            return self.run_statement(entry, system, user, text, final, status_token, last)
        if name in ("sp_prepare", "sp_prepexec"):
            system, user = params[:3], params[3:]
            if name == "sp_prepare":
                system, user = params, []
            if len(system) < 3 or not isinstance(system[2]["value"], str):
                raise ProtocolError("%s without a statement" % proc)
            text = system[2]["value"]
            entry["param_defs"] = system[1]["value"]
            handle = self.next_handle
            self.next_handle += 1
            self.prepared[handle] = text
            entry["handle"] = handle
            returned = status_token + token_returnvalue_int(system[0]["name"] or "@handle", 0, handle)
            if name == "sp_prepexec":
                return self.run_statement(entry, system, user, text, final, returned, last)
            entry["text"] = text
            entry["system_params"] = system
            entry["params"] = []
            self.current_text = text
            key = self.script.key(text, self.user)
            metadata = b""
            database = self.database
            emulated = self.emulated_columns(text)
            known = emulated is not None or key is not None or self.builtin(text) is not None
            self.database = database  # preparing changes nothing
            if emulated is not None:
                key = None
                metadata = metadata_token([Column(c) for c in emulated])
            if not known:
                entry["reply"] = "unknown"
                log_request(entry)
                return self.unknown(text, TOK_DONEINPROC, final, returned)
            try:
                reply = self.script.reply(key, consume=False) if key is not None else {}
                if "result" in reply:
                    described = reply["result"]
                    metadata = metadata_token([Column(c) for c in described.get("columns", [])])
            except ScriptError as e:
                log_stderr("tds_server: %s" % e)
            entry["reply"] = "prepared"
            log_request(entry)
            return metadata + returned + final(DONE_FINAL)
        if name == "sp_execute":
            system, user = params[:1], params[1:]
            handle = system[0]["value"] if system else None
            entry["handle"] = handle
            if handle not in self.prepared:
                entry["system_params"], entry["params"] = system, user
                entry["reply"] = "error 8179"
                log_request(entry)
                body = self.error_body({"number": 8179, "severity": 16, "state": 4,
                                        "message": "Could not find prepared statement with handle %s."
                                                   % handle}, final, TOK_DONEINPROC, status_token)
                return body
            return self.run_statement(entry, system, user, self.prepared[handle], final,
                                      status_token, last)
        if name == "sp_unprepare":
            handle = params[0]["value"] if params else None
            entry["handle"] = handle
            entry["system_params"], entry["params"] = params, []
            existed = self.prepared.pop(handle, None) is not None
            entry["reply"] = "done" if existed else "error 8179"
            log_request(entry)
            if not existed:
                body = self.error_body({"number": 8179, "severity": 16, "state": 4,
                                        "message": "Could not find prepared statement with handle %s."
                                                   % handle}, final, TOK_DONEINPROC, status_token)
            else:
                body = status_token + final(DONE_FINAL)
            return body
        # Any other procedure is looked up by its name, e.g. "dbo.usp_Report".
        return self.run_statement(entry, [], params, proc, final, status_token, last)

    def run_statement(self, entry, system, user, text, final, before_final, last):
        entry["text"] = text
        entry["system_params"] = system
        entry["params"] = user
        self.current_text = text
        if entry["proc"].lower() not in PROC_NAMES.values() and applock_call(text):
            # sp_getapplock called by name: its value comes back as the return status.
            result = APPLOCKS.call(self, applock_call(text),
                                   statement_argument(user, "@Resource", RESOURCE_LITERAL, ""), entry)
            return bytes([TOK_RETURNSTATUS]) + struct.pack("<i", result) + final(DONE_FINAL)
        emulated = self.emulate(text, user, entry)
        if emulated is not None:
            return (result_tokens(emulated, TOK_DONEINPROC, more=True) + before_final
                    + final(DONE_FINAL))
        key = self.script.key(text, self.user)
        if key is None:
            builtin = self.builtin(text, in_proc=True) if entry["proc"].lower() in PROC_NAMES.values() else None
            entry["reply"] = "builtin" if builtin is not None else "unknown"
            log_request(entry)
            if builtin is not None:
                return builtin + before_final + final(DONE_FINAL)
            if entry["proc"].lower() not in PROC_NAMES.values():
                message = "Could not find stored procedure '%s'." % text
                return self.error_body({"number": 2812, "severity": 16, "state": 62,
                                        "message": message}, final, TOK_DONEINPROC, before_final)
            return self.unknown(text, TOK_DONEINPROC, final, before_final)
        reply = self.next_reply(key, entry)
        log_request(entry)
        self.wait(reply_delay(reply))
        if reply.get("drop"):
            raise Dropped()
        if reply.get("silent"):
            self.silence()
        try:
            return self.reply_body(reply, final, TOK_DONEINPROC, before_final)
        except ScriptError as e:
            log_stderr("tds_server: %s" % e)
            return self.error_body({"number": 50000, "severity": 16, "state": 1,
                                    "message": "tds_server script: %s" % e},
                                   final, TOK_DONEINPROC, before_final)


def reply_delay(reply):
    try:
        return max(0.0, float(reply.get("delay", 0)))
    except (TypeError, ValueError):
        return 0.0


def describe(reply):
    parts = []
    if reply.get("delay"):
        parts.append("delay %s" % reply["delay"])
    if reply.get("drop"):
        parts.append("drop")
    if reply.get("silent"):
        parts.append("silent")
    elif "error" in reply:
        parts.append("error %s" % (reply["error"].get("number")
                                   if isinstance(reply["error"], dict) else "?"))
    elif "result" in reply:
        parts.append("result")
    elif "rows_affected" in reply:
        parts.append("count %s" % reply["rows_affected"])
    else:
        parts.append("done")
    return ", ".join(parts)


# ----------------------------------------------------------------------------------------------

def main():
    global LOG_FILE
    parser = argparse.ArgumentParser(description="A stand-in SQL Server speaking TDS 7.4")
    parser.add_argument("--script", required=True, help="JSON reply script, re-read on change")
    parser.add_argument("--log", required=True, help="JSON-lines request log (appended)")
    parser.add_argument("--latency", type=float, default=0.0,
                        help="milliseconds added before every answer")
    parser.add_argument("--received", help="folder for each connection's bytes as received")
    args = parser.parse_args()

    LOG_FILE = open(args.log, "a", encoding="utf-8")
    script = Script(args.script, args.latency)
    script.refresh()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    listener.settimeout(0.2)

    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())

    sys.stdout.write("PORT %d\n" % listener.getsockname()[1])
    sys.stdout.flush()

    number = 0
    while not stopping.is_set():
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError as e:
            if stopping.is_set():
                break
            log_stderr("tds_server: accept failed: %s" % e)
            time.sleep(0.1)
            continue
        number += 1
        sock.settimeout(None)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        received = None
        if args.received:
            received = open(os.path.join(args.received, "connection-%d.bin" % number), "ab")
        connection = Connection(sock, number, script, received)
        threading.Thread(target=connection.run, daemon=True,
                         name="tds-connection-%d" % number).start()
    # Connection threads may still be logging; the log is flushed line by line and closes with
    # the process.
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

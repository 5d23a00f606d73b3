#!/usr/bin/python3
"""Merges a word-processor main document with a comma-separated data file through a headless
office, one merge per call.

Reads one JSON object from standard input:
  {"main": main document, "data": data file, "output": merged file}
(absolute paths; the data file has a header line of field names, "," between values and '"'
around them, in UTF-8), and writes one JSON object to standard output:
  {"ok": true} or {"ok": false, "error": text}.
A request {"merges": [request, ...]} runs its merges on one start of the office and answers
{"results": [answer, ...]} in the same order.
The output format follows the output file's extension (.odt, .docx, .doc, .pdf, .rtf).

The office runs with a private profile in the user's cache folder, listens on a named pipe only,
opens the main document with macros off, and is ended before the script ends. Merges of the same
user wait for each other (the profile serves one office at a time).
"""

import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

FILTERS = {
    ".odt": "writer8",
    ".docx": "MS Word 2007 XML",
    ".doc": "MS Word 97",
    ".pdf": "writer_pdf_Export",
    ".rtf": "Rich Text Format",
}
START_SECONDS = 60
SOFFICE = "/usr/bin/soffice"
DATABASE_MASTER = "com.sun.star.text.fieldmaster.DataBase"


class MergeError(Exception):
    pass


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    folder = os.path.join(base, "quorvia", "office")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    return folder


def file_url(path):
    import uno
    return uno.systemPathToFileUrl(os.path.abspath(path))


def prop(name, value):
    from com.sun.star.beans import PropertyValue
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def check_request(request):
    for key in ("main", "data", "output"):
        value = request.get(key)
        if not isinstance(value, str) or not value:
            raise MergeError("The merge request has no '%s'." % key)
        if not os.path.isabs(value):
            raise MergeError("'%s' is not an absolute path." % value)
    if not os.path.isfile(request["main"]):
        raise MergeError("The main document '%s' does not exist." % request["main"])
    if not os.path.isfile(request["data"]):
        raise MergeError("The data file '%s' does not exist." % request["data"])
    extension = os.path.splitext(request["output"])[1].lower()
    if extension not in FILTERS:
        raise MergeError("The merged document '%s' has no known format (.odt, .docx, .doc, .pdf or .rtf)."
                         % request["output"])
    data_extension = os.path.splitext(request["data"])[1].lstrip(".")
    if not data_extension:
        raise MergeError("The data file '%s' has no extension." % request["data"])
    return FILTERS[extension]


class Office:
    """A headless office on a private profile and a named pipe, ended on every path."""

    def __init__(self, folder):
        self.pipe = "qvmerge_" + uuid.uuid4().hex
        profile = os.path.join(folder, "profile")
        self.process = subprocess.Popen(
            [SOFFICE, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=" + file_url(profile),
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            close_fds=True)
        self.context = None
        self.desktop = None

    def connect(self):
        import uno
        from com.sun.star.connection import NoConnectException
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + START_SECONDS
        while True:
            if self.process.poll() is not None:
                raise MergeError("The office ended at its start (exit code %d)." % self.process.returncode)
            try:
                self.context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except NoConnectException:
                if time.monotonic() > deadline:
                    raise MergeError("The office did not start within %d seconds." % START_SECONDS)
                time.sleep(0.1)
        self.desktop = self.service("com.sun.star.frame.Desktop")

    def service(self, name):
        return self.context.ServiceManager.createInstanceWithContext(name, self.context)

    def end(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def register_data_source(office, work, data, name):
    """Registers the data file's folder as a flat-file source named `name`; answers its table."""
    folder, file_name = os.path.split(data)
    table, extension = os.path.splitext(file_name)
    context = office.service("com.sun.star.sdb.DatabaseContext")
    source = context.createInstance()
    source.URL = "sdbc:flat:" + file_url(folder)
    source.Info = (
        prop("Extension", extension.lstrip(".")),
        prop("HeaderLine", True),
        prop("FieldDelimiter", ","),
        prop("StringDelimiter", '"'),
        prop("CharSet", "UTF-8"),
        prop("DecimalDelimiter", "."),
        prop("ThousandDelimiter", ""),
    )
    source.DatabaseDocument.storeAsURL(file_url(os.path.join(work, name + ".odb")), ())
    context.registerObject(name, source)
    return context, table


def bind_main_document(office, main, source_name, table, copy):
    """Stores a copy of the main document whose database fields read `table` of the source."""
    document = office.desktop.loadComponentFromURL(
        file_url(main), "_blank", 0,
        (prop("Hidden", True), prop("MacroExecutionMode", 0), prop("ReadOnly", True)))
    if document is None:
        raise MergeError("The office cannot open the main document '%s'." % main)
    try:
        if not hasattr(document, "getTextFieldMasters"):
            raise MergeError("'%s' is not a text document." % main)
        masters = document.getTextFieldMasters()
        for master_name in masters.getElementNames():
            if not master_name.startswith(DATABASE_MASTER + "."):
                continue
            master = masters.getByName(master_name)
            master.DataBaseName = source_name
            master.DataTableName = table
            master.DataCommandType = 0
        settings = document.createInstance("com.sun.star.document.Settings")
        settings.CurrentDatabaseDataSource = source_name
        settings.CurrentDatabaseCommand = table
        settings.CurrentDatabaseCommandType = 0
        document.getTextFields().refresh()
        document.storeToURL(file_url(copy), (prop("FilterName", "writer8"),))
    finally:
        document.close(True)


def merge_one(office, work, request):
    save_filter = check_request(request)
    source_name = "qvmerge_" + uuid.uuid4().hex
    context = None
    try:
        context, table = register_data_source(office, work, os.path.abspath(request["data"]), source_name)
        copy = os.path.join(work, source_name + ".odt")
        bind_main_document(office, request["main"], source_name, table, copy)
        mail_merge = office.service("com.sun.star.text.MailMerge")
        mail_merge.DocumentURL = file_url(copy)
        mail_merge.DataSourceName = source_name
        mail_merge.CommandType = 0
        mail_merge.Command = table
        mail_merge.OutputType = 4  # the merged document as a model (SHELL)
        merged = mail_merge.execute(())
        if merged is None:
            raise MergeError("The office merged nothing.")
        try:
            merged.storeToURL(file_url(request["output"]), (prop("FilterName", save_filter),))
        finally:
            merged.close(True)
    finally:
        if context is not None:
            try:
                context.revokeObject(source_name)
            except Exception:
                pass


def answer_of(error):
    if error is None:
        return {"ok": True}
    if isinstance(error, MergeError):
        return {"ok": False, "error": str(error)}
    text = getattr(error, "Message", "") or str(error) or type(error).__name__
    return {"ok": False, "error": "The office failed to merge: " + text}


def merge_all(requests):
    """Answers one answer per request; the office starts once, and only for a request that
    passes its checks."""
    answers = [None] * len(requests)
    ready = []
    for index, request in enumerate(requests):
        try:
            if not isinstance(request, dict):
                raise MergeError("The merge request is not a JSON object.")
            check_request(request)
            ready.append(index)
        except MergeError as error:
            answers[index] = answer_of(error)
    if not ready:
        return answers
    folder = cache_folder()
    with open(os.path.join(folder, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        work = tempfile.mkdtemp(prefix="merge-", dir=folder)
        office = Office(folder)
        try:
            try:
                office.connect()
            except Exception as error:
                for index in ready:
                    answers[index] = answer_of(error)
                return answers
            for index in ready:
                try:
                    merge_one(office, work, requests[index])
                    answers[index] = answer_of(None)
                except Exception as error:
                    answers[index] = answer_of(error)
        finally:
            office.end()
            shutil.rmtree(work, ignore_errors=True)
    return answers


def main():
    try:
        request = json.loads(sys.stdin.read())
    except ValueError as error:
        request = None
        answer = answer_of(MergeError("The merge request is not JSON: %s" % error))
    if isinstance(request, dict) and isinstance(request.get("merges"), list):
        results = merge_all(request["merges"])
        answer = {"results": results}
        ok = all(result["ok"] for result in results)
    else:
        if request is not None:
            answer = merge_all([request])[0]
        ok = answer["ok"]
    sys.stdout.write(json.dumps(answer))
    sys.stdout.flush()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A SOAP server on loopback standing in for the e-billing exchange in tests.

Prints "PORT <number>" once it listens (on a port the system chose) and serves until its
standard input closes, so that it never outlives the test that started it. Lines on standard
input load the answers; each is acknowledged with "OK" on standard output:

  QUEUE <operation> <json>   the next answer of <operation>, one of
                               {"out": value}       value: text, number, null (nil) or an
                                                    object (a record; lists are repeated items)
                               {"fault": "text"}    a SOAP fault (HTTP 500)
                               {"status": n}        that HTTP status with a short page
                               {"raw": "xml"}       the body as given (status 200)
  CLEAR                      forgets the queued answers

Operations without a queued answer give "alive" (checkAlive), an empty record (the other
operations with a result) or an empty response. Each request is checked: POST, content type
"text/xml; charset=utf-8", SOAPAction "", the operation element in --namespace, and the
client and key GUIDs (--client, --key) for every operation but checkAlive; a request that fails
a check gets a fault naming it. Every request is logged to --log as one JSON line
{"operation": ..., "params": [[name, value], ...]} with array parameters as lists.
"""
import argparse
import http.server
import json
import socketserver
import ssl
import sys
import threading
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
RESULTS = {"addLawFirm": "", "checkAlive": "alive", "downloadInvoiceAttachment": {"id": 0},
           "downloadSubmission": {"id": 0}, "getNextPendingInvoiceAttachment": {"id": 0},
           "getNextSubmission": {"id": 0}}
OPERATIONS = {
    "acceptSubmissionAndInvoiceStatusLogs", "appendSubmissionLog", "acceptSubmissionStatusLog", "addLawFirm",
    "appendSubmissionLogs", "updateCorporationKey", "downloadInvoiceAttachment", "addCorporation",
    "downloadSubmission", "updateSubmission", "updateInvoiceAndAmount", "getNextPendingInvoiceAttachment",
    "acceptSubmission", "acceptInvoiceAttachment", "getNextSubmission", "checkAlive", "acceptInvoiceStatusLog",
    "updateInvoice"}
ITEM_NAMES = {"invoices": "InvoiceItemInfo", "attachments": "InvoiceAttachmentInfo", "log": "string"}


def render(name, value):
    """The element <ns1:name> holding value."""
    if value is None:
        return f'<ns1:{name} xsi:nil="true"/>'
    if isinstance(value, dict):
        inner = "".join(render(key, item) for key, item in value.items())
    elif isinstance(value, list):
        item_name = ITEM_NAMES.get(name, "string")
        inner = "".join(render(item_name, item) for item in value)
    elif isinstance(value, bool):
        inner = "true" if value else "false"
    else:
        inner = escape(str(value))
    return f"<ns1:{name}>{inner}</ns1:{name}>"


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            f'<soap:Envelope xmlns:soap="{SOAP_NS}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            f"<soap:Body>{body}</soap:Body></soap:Envelope>").encode("utf-8")


def fault(text):
    return envelope(f"<soap:Fault><faultcode>soap:Server</faultcode><faultstring>{escape(text)}</faultstring>"
                    "</soap:Fault>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--log", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--keyfile")
    args = parser.parse_args()
    lock = threading.Lock()
    queues = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def reply(self, status, body, content_type="text/xml; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.reply(404, b"no such page", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            data = self.rfile.read(length)
            if self.headers.get("Content-Type") != "text/xml; charset=utf-8":
                return self.reply(500, fault("wrong content type: %s" % self.headers.get("Content-Type")))
            if self.headers.get("SOAPAction") != '""':
                return self.reply(500, fault("wrong SOAPAction: %s" % self.headers.get("SOAPAction")))
            try:
                root = ET.fromstring(data)
                body = root.find(f"{{{SOAP_NS}}}Body")
                call = list(body)[0]
            except Exception as error:  # a request that is no envelope
                return self.reply(500, fault("malformed request: %s" % error))
            namespace, _, operation = call.tag[1:].partition("}")
            params = []
            for child in call:
                child_ns, _, name = child.tag[1:].partition("}")
                if child_ns != args.namespace:
                    return self.reply(500, fault("parameter %s outside the service namespace" % name))
                if len(child):
                    params.append([name, [item.text or "" for item in child]])
                else:
                    params.append([name, child.text or ""])
            with lock:
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps({"operation": operation, "params": params}) + "\n")
                queued = queues.get(operation, [])
                answer = queued.pop(0) if queued else None
            if namespace != args.namespace:
                return self.reply(500, fault("operation outside the service namespace: %s" % namespace))
            if operation not in OPERATIONS:
                return self.reply(500, fault("unknown operation %s" % operation))
            if operation != "checkAlive":
                given = dict((name, value) for name, value in params[:2])
                if given.get("in0") != args.client or given.get("in1") != args.key:
                    return self.reply(500, fault("Unknown client or key."))
            elif params:
                return self.reply(500, fault("checkAlive takes no parameters"))
            if answer is None:
                answer = {"out": RESULTS[operation]} if operation in RESULTS else {}
            if "fault" in answer:
                return self.reply(500, fault(answer["fault"]))
            if "status" in answer:
                return self.reply(answer["status"], b"refused", "text/plain")
            if "raw" in answer:
                return self.reply(200, answer["raw"].encode("utf-8"))
            out = render("out", answer["out"]) if "out" in answer else ""
            self.reply(200, envelope(f'<ns1:{operation}Response xmlns:ns1="{args.namespace}">{out}'
                                     f"</ns1:{operation}Response>"))

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server((args.bind, 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.keyfile)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        command, _, rest = line.strip().partition(" ")
        with lock:
            if command == "QUEUE":
                operation, _, answer = rest.partition(" ")
                queues.setdefault(operation, []).append(json.loads(answer))
            elif command == "CLEAR":
                queues.clear()
        print("OK", flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()

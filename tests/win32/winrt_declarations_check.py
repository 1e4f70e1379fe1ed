#!/usr/bin/env python3
"""Checks our WinRT interface declarations against the Windows SDK's headers.

winrt_declarations_check.py OURS SDK_HEADER... compares every interface that
OURS declares with the interface of the same name in the SDK's headers: its
identifier, its base, and its methods, which must be the SDK's first methods
in the same order, with the same return and parameter types (namespaces
aside). Each runtime class name in OURS must be one the SDK names. Prints
every difference and exits 1 when there is one.

winrt_declarations_check.py --self-test OURS SDK_HEADER... checks that a wrong
identifier and two methods out of place are each found and named.
"""
import os
import re
import sys

METHOD = re.compile(
    r"virtual\s+(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;", re.S)
SDK_INTERFACE = re.compile(
    r'MIDL_INTERFACE\("([0-9a-fA-F-]{36})"\)\s*(\w+)\s*:\s*public\s+([\w:]+)\s*\{(.*?)\n\s*\};',
    re.S)
OUR_INTERFACE = re.compile(r"^struct (\w+) : (\w+) \{\n(.*?)^\};", re.S | re.M)
OUR_IID = re.compile(r'static constexpr GUID id = parse_iid\("([0-9a-f-]{36})"\);')
OUR_CLASS = re.compile(r'inline constexpr wchar_t \w+\[\] =\s*L"([\w.]+)";')
SDK_CLASS = re.compile(r'RuntimeClass_\w+\[\]\s*=\s*L"([\w.]+)"')


def unqualified(type_text):
    """'ABI::Windows::UI::Notifications::IToastNotification* notification' -> 'IToastNotification*'."""
    words = " ".join(type_text.split())
    words = re.sub(r"\s*\*", "*", words)
    # The last word is the parameter's name, unless the type stands alone.
    match = re.fullmatch(r"(.*?[\w*])\s+\w+", words)
    type_only = match.group(1) if match else words
    return re.sub(r"\b(?:\w+::)+", "", type_only)


def methods(body):
    found = []
    for returned, name, parameters in METHOD.findall(body):
        kinds = [unqualified(p) for p in parameters.split(",") if p.strip()]
        found.append((returned, name, tuple(kinds)))
    return found


def describe(method):
    returned, name, kinds = method
    return f"{returned} {name}({', '.join(kinds)})"


def read_sdk(texts):
    interfaces, classes = {}, set()
    for text in texts:
        classes.update(SDK_CLASS.findall(text))
        for iid, name, base, body in SDK_INTERFACE.findall(text):
            interfaces.setdefault(name, []).append(
                (iid.lower(), unqualified(base), methods(body)))
    return interfaces, classes


def read_ours(text):
    interfaces = {}
    for name, base, body in OUR_INTERFACE.findall(text):
        iid = OUR_IID.search(body)
        interfaces[name] = (iid.group(1) if iid else None, base, methods(body))
    return interfaces, OUR_CLASS.findall(text)


def differences(ours_text, sdk_texts):
    sdk, sdk_classes = read_sdk(sdk_texts)
    ours, our_classes = read_ours(ours_text)
    found = []
    if not ours:
        return ["no interface declarations found in our header"]
    for name, (iid, base, our_methods) in ours.items():
        candidates = sdk.get(name, [])
        if len(candidates) != 1:
            found.append(f"{name}: the SDK's headers declare it {len(candidates)} times")
            continue
        sdk_iid, sdk_base, sdk_methods = candidates[0]
        if iid != sdk_iid:
            found.append(f"{name}: identifier {iid}, the SDK's is {sdk_iid}")
        if base != sdk_base:
            found.append(f"{name}: derives from {base}, the SDK's from {sdk_base}")
        if len(our_methods) > len(sdk_methods):
            found.append(f"{name}: declares {len(our_methods)} methods, the SDK {len(sdk_methods)}")
        for slot, (ours_one, sdk_one) in enumerate(zip(our_methods, sdk_methods)):
            if ours_one != sdk_one:
                found.append(f"{name}: method {slot + 1} is {describe(ours_one)}, "
                             f"the SDK's is {describe(sdk_one)}")
    for name in our_classes:
        if name not in sdk_classes:
            found.append(f"runtime class {name}: not a class of the SDK's headers")
    return found


def self_test(ours_text, sdk_texts):
    """Each fault planted in our header must be found and named."""
    faults = [
        ("a wrong identifier",
         ours_text.replace('"75927b93-03f3-41ec-91d3-6e5bac1b38e7"',
                           '"75927b93-03f3-41ec-91d3-6e5bac1b38e8"'),
         "IToastNotifier: identifier 75927b93-03f3-41ec-91d3-6e5bac1b38e8, "
         "the SDK's is 75927b93-03f3-41ec-91d3-6e5bac1b38e7"),
        ("two methods out of place",
         re.sub(r"(  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier\(.*?;\n)"
                r"(  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId\(.*?;\n)",
                r"\2\1", ours_text, flags=re.S),
         "IToastNotificationManagerStatics: method 1 is HRESULT CreateToastNotifierWithId"),
        ("a parameter of another kind",
         ours_text.replace("LoadXml(HSTRING xml)", "LoadXml(LPCWSTR xml)"),
         "IXmlDocumentIO: method 1 is HRESULT LoadXml(LPCWSTR), "
         "the SDK's is HRESULT LoadXml(HSTRING)"),
        ("a misspelt class",
         ours_text.replace('L"Windows.Data.Xml.Dom.XmlDocument"',
                           'L"Windows.Data.Xml.Dom.XmlDocuments"'),
         "runtime class Windows.Data.Xml.Dom.XmlDocuments: not a class"),
    ]
    failed = False
    for what, text, expected in faults:
        if text == ours_text:
            print(f"self-test: could not plant {what}: our header has changed its form")
            failed = True
            continue
        found = differences(text, sdk_texts)
        if not any(line.startswith(expected) for line in found):
            print(f"self-test: {what} was not reported as {expected!r}; found {found}")
            failed = True
    return failed


def main(arguments):
    test = arguments[:1] == ["--self-test"]
    if test:
        arguments = arguments[1:]
    if len(arguments) < 2:
        print(__doc__.strip())
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        ours_text = file.read()
    sdk_texts = []
    for path in arguments[1:]:
        if not os.path.isfile(path):
            print(f"{path}: no such header; scripts/windows-test.sh fetches the Windows SDK's "
                  "package and names it in KAVRIN_WINDOWS_SDK_CPP")
            return 1
        with open(path, encoding="utf-8", errors="replace") as file:
            sdk_texts.append(file.read())
    if test:
        return 1 if self_test(ours_text, sdk_texts) else 0
    found = differences(ours_text, sdk_texts)
    for line in found:
        print(line)
    if not found:
        ours, classes = read_ours(ours_text)
        for name, (iid, _, our_methods) in ours.items():
            print(f"{name} {iid}: {len(our_methods)} methods as the SDK's")
        print(f"{len(classes)} runtime classes named as the SDK's")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Reads a JUnit report of quarvel report with junitparser and holds it to the
findings of quarvel check --json on the same inputs.

usage: /usr/bin/python3 junit_check.py REPORT.xml EXPECTED.json
EXPECTED holds "strict", "files" (the inputs, in order) and "diagnostics".
"""
import json
import sys

from junitparser import Failure, JUnitXml


def main(report, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        expected = json.load(f)
    strict = expected["strict"]
    xml = JUnitXml.fromfile(report)
    suites = list(xml)
    assert [s.name for s in suites] == expected["files"], [s.name for s in suites]
    total_tests = total_failures = 0
    for suite in suites:
        findings = [d for d in expected["diagnostics"] if d["file"] == suite.name]
        fails = [d["severity"] == "error" or (strict and d["severity"] == "warning") for d in findings]
        cases = list(suite)
        assert suite.tests == max(1, len(findings)) == len(cases), (suite.name, suite.tests, len(cases))
        assert suite.failures == sum(fails), (suite.name, suite.failures)
        assert suite.errors == 0
        total_tests += suite.tests
        total_failures += suite.failures
        names = [c.name for c in cases]
        assert len(set(names)) == len(names), names
        assert all(c.classname == suite.name for c in cases)
        if not findings:
            assert len(cases) == 1 and cases[0].is_passed
            continue
        for case, d, failing in zip(cases, findings, fails):
            assert case.name.startswith(f"{d['code']} {d['line']}:{d['col']}"), (case.name, d)
            failures = [r for r in case.result if isinstance(r, Failure)]
            if failing:
                assert len(failures) == 1, case.name
                assert failures[0].message == d["message"], (failures[0].message, d["message"])
                assert failures[0].type == d["code"]
                assert f"{d['file']}:{d['line']}:{d['col']}" in failures[0].text
                if d.get("fix"):
                    assert d["fix"] in failures[0].text
            else:
                assert case.is_passed and not failures, case.name
                assert d["message"] in case.system_out, (case.system_out, d["message"])
    assert xml.tests == total_tests and xml.failures == total_failures, (xml.tests, xml.failures)
    print(f"junit: {len(suites)} suites, {total_tests} cases, {total_failures} failures")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

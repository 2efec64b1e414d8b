@echo off
rem Runs the Python script beside this file whose name is this file's with .py for .cmd, with
rem a Python of this machine that is 3.10 or later: the launcher py's Python 3 if it is, else
rem the python on the PATH. With neither, it says in one line where to get one.
setlocal
py -3 -c "import sys; sys.exit(sys.version_info < (3, 10))" >nul 2>nul
if errorlevel 1 goto python
py -3 "%~dpn0.py" %*
exit /b %errorlevel%
:python
python -c "import sys; sys.exit(sys.version_info < (3, 10))" >nul 2>nul
if errorlevel 1 goto missing
python "%~dpn0.py" %*
exit /b %errorlevel%
:missing
>&2 echo %~n0: needs Python 3.10 or later: install it from https://www.python.org/downloads/windows/ and make sure `py` or `python` is on PATH
exit /b 2

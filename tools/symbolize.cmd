@echo off
rem Runs symbolize.py, which stands beside this file, with the Python 3 of this machine:
rem the launcher py if it is installed, else the python on the PATH.
setlocal
py -3 -c "" >nul 2>nul
if errorlevel 1 goto python
py -3 "%~dp0symbolize.py" %*
exit /b %errorlevel%
:python
python "%~dp0symbolize.py" %*
exit /b %errorlevel%

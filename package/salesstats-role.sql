-- The database role salesstats_user, holding exactly the rights salesstats uses, and a login made
-- a member of it. An administrator runs it with sqlcmd once per login and company database:
--
--   sqlcmd -S erp-sql.example.org -E -i /usr/share/salesstats/salesstats-role.sql \
--          -v SystemCatalog=ERPSYS CompanyCatalog=C01 LoginName=salesstats
--
-- LoginName is a SQL login made beforehand (CREATE LOGIN [salesstats] WITH PASSWORD = '...',
-- then SqlUser=salesstats in salesstats.ini) or, for the company that logs in with integrated
-- security, the Windows login of each user who runs the program (for instance ERP\alice). The
-- role and the database user are made only where they are missing, so running the script again,
-- or for a second login, is safe. ALTER ROLE ... ADD MEMBER needs SQL Server 2012 or later.
--
-- In the system database the program reads the week calendar (FCMSDT) and the job list (FCMSFL).
-- In a company database it reads the orders (COPTC) and the salespeople (CMSMV), and reads and
-- adds figure rows (FADMXX) and run records (FADMXY). It never updates or deletes a row, and
-- never makes or changes a table.

USE [$(SystemCatalog)];
GO
IF DATABASE_PRINCIPAL_ID(N'salesstats_user') IS NULL CREATE ROLE [salesstats_user];
GRANT SELECT ON OBJECT::[dbo].[FCMSDT] TO [salesstats_user];
GRANT SELECT ON OBJECT::[dbo].[FCMSFL] TO [salesstats_user];
IF DATABASE_PRINCIPAL_ID(N'$(LoginName)') IS NULL CREATE USER [$(LoginName)] FOR LOGIN [$(LoginName)];
ALTER ROLE [salesstats_user] ADD MEMBER [$(LoginName)];
GO

USE [$(CompanyCatalog)];
GO
IF DATABASE_PRINCIPAL_ID(N'salesstats_user') IS NULL CREATE ROLE [salesstats_user];
GRANT SELECT ON OBJECT::[dbo].[COPTC] TO [salesstats_user];
GRANT SELECT ON OBJECT::[dbo].[CMSMV] TO [salesstats_user];
GRANT SELECT, INSERT ON OBJECT::[dbo].[FADMXX] TO [salesstats_user];
GRANT SELECT, INSERT ON OBJECT::[dbo].[FADMXY] TO [salesstats_user];
IF DATABASE_PRINCIPAL_ID(N'$(LoginName)') IS NULL CREATE USER [$(LoginName)] FOR LOGIN [$(LoginName)];
ALTER ROLE [salesstats_user] ADD MEMBER [$(LoginName)];
GO
